/*
 * Builds the message text of engine exceptions: a text, optionally formatted from typed arguments,
 * then a fixed marker and the native code. The formatted constructors go through FormattedMessage
 * to NEVFormat, which splits the format into single directives, checks each against the kind of
 * its argument and passes one directive with one value at a time to snprintf through PrintfOne. A
 * failed check returns false instead of raising, so the raise site still throws under its own
 * code.
 */
#include "engine/foundation/NEVExcept.h"

#include "platform/AnsiCodePage.h"

#include <cstdio>
#include <vector>

namespace {

constexpr std::string_view kNativeErrorText = " - Native error: ";
constexpr std::string_view kInvalidArgumentsText = " Arguments are invalid!";

// snprintf into a std::string, growing once when the first try is short.
template <typename V>
std::string PrintfOne(const std::string& directive, V value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (n < 0) return {};
    // n leaves out the terminating zero, so 127 characters still fit the 128-byte buffer, while
    // 128 need the heap buffer of n + 1 bytes.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), directive.c_str(), value);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string FormatCode(const char* directive, int32_t code) { return PrintfOne(directive, static_cast<int>(code)); }

}  // namespace

TNEVFormatArg::TNEVFormatArg(std::u16string_view value) : FKind(Kind::Text), FText(platform::Utf16ToUtf8(value)) {}

// Flags, width and precision are collected first and the type is added last, so that the ll length
// modifier can go between them: "%5d" with 42 is collected as "%5" and printed with "%5lld". A '*'
// or a length modifier in the format itself lands in the type position and makes the call fail.
bool NEVFormat(std::string_view format, const TNEVFormatArg* args, size_t argCount, std::string& out) {
    out.clear();
    size_t nextArg = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= format.size()) return false;  // a lone '%' at the end
        if (format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // %[flags][width][.precision]type
        std::string directive = "%";
        while (i < format.size() && std::string_view("-+ 0#").find(format[i]) != std::string_view::npos)
            directive.push_back(format[i++]);
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') directive.push_back(format[i++]);
        if (i < format.size() && format[i] == '.') {
            directive.push_back(format[i++]);
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') directive.push_back(format[i++]);
        }
        if (i >= format.size()) return false;
        const char type = format[i++];
        if (nextArg >= argCount) return false;  // more directives than arguments
        const TNEVFormatArg& arg = args[nextArg++];
        switch (type) {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X': {
                const char conv = (type == 'i') ? 'd' : type;
                if (arg.GetKind() == TNEVFormatArg::Kind::Signed) {
                    // The argument has already widened the value to 64 bits, so an int of -1 gives
                    // ffffffffffffffff for %x, not ffffffff.
                    if (conv == 'd') {
                        out += PrintfOne(directive + "lld", static_cast<long long>(arg.AsSigned()));
                    } else {
                        // %u and %x of a negative number show its two's complement form.
                        out += PrintfOne(directive + "ll" + conv, static_cast<unsigned long long>(arg.AsSigned()));
                    }
                } else if (arg.GetKind() == TNEVFormatArg::Kind::Unsigned) {
                    // A value of an unsigned type stays unsigned even for %d: the largest 64-bit
                    // value shows as 18446744073709551615, not as -1.
                    const char uconv = (conv == 'd') ? 'u' : conv;
                    out += PrintfOne(directive + "ll" + uconv, static_cast<unsigned long long>(arg.AsUnsigned()));
                } else {
                    return false;
                }
                break;
            }
            case 'f':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                if (arg.GetKind() != TNEVFormatArg::Kind::Float) return false;
                out += PrintfOne(directive + type, arg.AsFloat());
                break;
            case 's':
                if (arg.GetKind() != TNEVFormatArg::Kind::Text) return false;
                out += PrintfOne(directive + "s", arg.AsText().c_str());
                break;
            default:
                return false;  // unknown directive
        }
    }
    return true;
}

// The text is taken literally, so a '%' in it needs no doubling. Code 204 would end this message
// as "00204", whereas the "%5d" of the formatted constructors pads with two spaces.
ENEVException::ENEVException(int32_t nativeErrorCode, std::string_view errorMsg)
    : platform::KindedError(std::string(errorMsg) + std::string(kNativeErrorText) +
                            FormatCode("%.5d", nativeErrorCode)),
      FNativeError(nativeErrorCode) {}

namespace {

// The base class needs the complete text when it is constructed, hence a free function. On failure
// the partly filled text is replaced, not extended: "Invalid PageNo = %d" with a text argument and
// code 10471 becomes "Invalid PageNo = %d Arguments are invalid! - Native error: 10471".
std::string FormattedMessage(int32_t code, std::string_view errorMsg, const TNEVFormatArg* args, size_t argCount) {
    std::string text;
    if (!NEVFormat(errorMsg, args, argCount, text)) text = std::string(errorMsg) + std::string(kInvalidArgumentsText);
    return text + std::string(kNativeErrorText) + FormatCode("%5d", code);
}

}  // namespace

ENEVException::ENEVException(int32_t nativeErrorCode, std::string_view errorMsg,
                             std::initializer_list<TNEVFormatArg> args)
    : ENEVException(nativeErrorCode, errorMsg, args.begin(), args.size()) {}

ENEVException::ENEVException(int32_t nativeErrorCode, std::string_view errorMsg, const TNEVFormatArg* args,
                             size_t argCount)
    : platform::KindedError(FormattedMessage(nativeErrorCode, errorMsg, args, argCount)),
      FNativeError(nativeErrorCode) {}

std::string ENEVException::NativeCodeText() const {
    return "Native error: " + FormatCode("%.5d", FNativeError);
}
