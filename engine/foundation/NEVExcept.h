#pragma once
// The engine's one exception class, ENEVException: a message text and the
// native error code of the raise site.
//
// Every raise site of the engine has its own decimal code (five digits, in
// the bands 10000-10514, 20001-20303 and 30001-30501 of the file format's
// error lists, and 30600 and above for the engine's own sites: listed in
// engine/NativeErrorCodes.md); the code names the place, not a category. The message always ends in " - Native error: "
// followed by the code, so an engine message reads e.g.
//   "Database is locked - Native error: 20230"
//
// Two constructors:
//   ENEVException(code, "text")             text + " - Native error: " + "%.5d" of the code
//   ENEVException(code, "fmt %d %s", a, b)  fmt formatted with the arguments
//                                           + " - Native error: " + "%5d" of the code
// The formatted form understands the printf-style directives the engine's
// messages use (%d, %u, %x, %s, %f, %g, %e, %%, with flags, width and
// precision). The directives are checked against the argument list at run
// time: a directive without its argument, or an argument of the wrong kind
// (a text for %d, a number for %s), never reads past the list; the message
// is then the unformatted text followed by " Arguments are invalid!".
// Surplus arguments are ignored.
//
// Every exception also carries a kind (platform/ErrorKind.h) that callers
// test instead of the text: raise sites where a record is refused, a file
// operation fails, memory runs out, a lock is held or a file is damaged say
// so with NEVRaiseKind / NEVRaiseOS; every other site is of kind Failure.
// The kind never changes the message or the native code.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/ErrorKind.h"

// One formatting argument of an engine message: a signed or unsigned whole
// number, a floating number or a text (UTF-8).
class TNEVFormatArg {
public:
    enum class Kind : uint8_t { Signed, Unsigned, Float, Text };

    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    TNEVFormatArg(T value) {  // NOLINT(google-explicit-constructor): used in argument lists
        if constexpr (std::is_signed_v<T>) {
            FKind = Kind::Signed;
            FSigned = static_cast<int64_t>(value);
        } else {
            FKind = Kind::Unsigned;
            FUnsigned = static_cast<uint64_t>(value);
        }
    }
    // Enumerations format as their ordinal.
    template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    TNEVFormatArg(T value) : TNEVFormatArg(static_cast<std::underlying_type_t<T>>(value)) {}
    TNEVFormatArg(bool value) : FKind(Kind::Signed), FSigned(value ? 1 : 0) {}
    TNEVFormatArg(double value) : FKind(Kind::Float), FFloat(value) {}
    TNEVFormatArg(float value) : FKind(Kind::Float), FFloat(value) {}
    TNEVFormatArg(long double value) : FKind(Kind::Float), FFloat(static_cast<double>(value)) {}
    TNEVFormatArg(const char* value) : FKind(Kind::Text), FText(value ? value : "") {}
    TNEVFormatArg(char* value) : TNEVFormatArg(static_cast<const char*>(value)) {}
    // Any other pointer would silently become a boolean.
    template <typename T>
    TNEVFormatArg(T* value) = delete;
    TNEVFormatArg(std::string_view value) : FKind(Kind::Text), FText(value) {}
    TNEVFormatArg(const std::string& value) : FKind(Kind::Text), FText(value) {}
    // UTF-16 texts (file names, field names of wide form) are carried as UTF-8.
    TNEVFormatArg(std::u16string_view value);
    TNEVFormatArg(const std::u16string& value) : TNEVFormatArg(std::u16string_view(value)) {}

    Kind GetKind() const { return FKind; }
    int64_t AsSigned() const { return FSigned; }
    uint64_t AsUnsigned() const { return FUnsigned; }
    double AsFloat() const { return FFloat; }
    const std::string& AsText() const { return FText; }

private:
    Kind FKind;
    int64_t FSigned = 0;
    uint64_t FUnsigned = 0;
    double FFloat = 0;
    std::string FText;
};

// Formats `format` with `args`. Returns false (leaving `out` unspecified)
// when a directive has no argument, an argument does not suit its directive,
// or a directive is malformed.
bool NEVFormat(std::string_view format, const TNEVFormatArg* args, size_t argCount, std::string& out);

class ENEVException : public platform::KindedError {
public:
    // Message: errorMsg + " - Native error: " + the code as "%.5d".
    ENEVException(int32_t nativeErrorCode, std::string_view errorMsg);

    // Message: errorMsg formatted with the arguments (or errorMsg +
    // " Arguments are invalid!" when that fails) + " - Native error: " +
    // the code as "%5d".
    template <typename A, typename... Rest>
    ENEVException(int32_t nativeErrorCode, std::string_view errorMsg, const A& first, const Rest&... rest)
        : ENEVException(nativeErrorCode, errorMsg, {TNEVFormatArg(first), TNEVFormatArg(rest)...}) {}

    // The formatted form over an explicit argument list (also for callers
    // that build the list at run time).
    ENEVException(int32_t nativeErrorCode, std::string_view errorMsg, std::initializer_list<TNEVFormatArg> args);
    ENEVException(int32_t nativeErrorCode, std::string_view errorMsg, const TNEVFormatArg* args, size_t argCount);

    int32_t NativeError() const { return FNativeError; }
    std::string Message() const { return what(); }
    std::string NativeCodeText() const override;

    // Classifies the exception (and names the operating system's error
    // number behind an I/O failure); returns it for `throw`.
    ENEVException& WithKind(platform::ErrorKind kind, int osError = 0) {
        SetKind(kind, osError);
        return *this;
    }
    // Adds a line for the user after the message; the native message stays as it is.
    ENEVException& WithDetail(std::string detail) {
        SetDetail(std::move(detail));
        return *this;
    }

private:
    int32_t FNativeError;
};

// Shorthands for raise sites: NEVRaise(20230, "Database is locked");
// NEVRaise(10471, "Invalid PageNo = %d", pageNo).
[[noreturn]] inline void NEVRaise(int32_t nativeErrorCode, std::string_view errorMsg) {
    throw ENEVException(nativeErrorCode, errorMsg);
}
template <typename A, typename... Rest>
[[noreturn]] void NEVRaise(int32_t nativeErrorCode, std::string_view errorMsg, const A& first, const Rest&... rest) {
    throw ENEVException(nativeErrorCode, errorMsg, first, rest...);
}

// What a caught exception was, for a place that reports a failure by a
// result code instead of raising (the cursor's outcome codes): its message,
// kind, native code (0 when it was no engine exception) and OS error.
struct TNEVErrorInfo {
    std::string Message;
    platform::ErrorKind Kind = platform::ErrorKind::Failure;
    int32_t NativeError = 0;
    int OSError = 0;

    static TNEVErrorInfo Of(const std::exception& e) {
        const auto* engineError = dynamic_cast<const ENEVException*>(&e);
        return {e.what(), platform::KindOf(e), engineError ? engineError->NativeError() : 0,
                platform::OSErrorOf(e)};
    }
};

// NEVRaiseKind(platform::ErrorKind::Rejected, 30320, "Constraint unique '%s' violated. ...", name):
// a raise site whose failure callers must tell apart.
template <typename... Args>
[[noreturn]] void NEVRaiseKind(platform::ErrorKind kind, int32_t nativeErrorCode, std::string_view errorMsg,
                               const Args&... args) {
    if constexpr (sizeof...(Args) == 0)
        throw ENEVException(nativeErrorCode, errorMsg).WithKind(kind);
    else
        throw ENEVException(nativeErrorCode, errorMsg, args...).WithKind(kind);
}

// A failed call of the operating system: kind from its error number (a
// sharing or lock conflict is Locked, anything else IO), the number kept.
template <typename... Args>
[[noreturn]] void NEVRaiseOS(int osError, int32_t nativeErrorCode, std::string_view errorMsg,
                             const Args&... args) {
    if constexpr (sizeof...(Args) == 0)
        throw ENEVException(nativeErrorCode, errorMsg).WithKind(platform::KindOfOSError(osError), osError);
    else
        throw ENEVException(nativeErrorCode, errorMsg, args...)
            .WithKind(platform::KindOfOSError(osError), osError);
}
