// Conversions between storage types (ConvertData), and the date, time and
// number text forms they use.

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVTypes.h"
#include "platform/AnsiCodePage.h"
#include "platform/NameFolding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

// Converts a stored value of one base field type into a new buffer of another, and supplies the
// date, time and number codecs this needs. ConvertData branches on the source type, reads the raw
// bytes into a plain C++ value and, unless it is a plain text or same-type copy, passes it to the
// From function of that source class. That function builds a TOut through helpers such as Fixed,
// Text or FloatIn. A TOut with `ok` false means the pair has no conversion, while a value that
// does not fit or parse raises an error on the spot. Locale-dependent text, written or parsed,
// follows the shared settings returned by NEVFormatSettings.
static_assert(std::numeric_limits<long double>::digits == 64, "bftExtended needs the x87 80-bit long double");

// The stored form is the 10 value bytes of the x87 format, while the C++ type is padded beyond
// them. Starting from zero gives the padding bytes a defined content.
long double LoadExtended(const void* p) {
    long double v = 0;
    std::memcpy(&v, p, 10);
    return v;
}

// Writes exactly 10 bytes, so the destination needs no room for the padding of long double.
void StoreExtended(void* p, long double value) { std::memcpy(p, &value, 10); }

// ---------------------------------------------------------------------------
// Dates and times

int32_t EncodeNEVDate(int year, int month, int day) {
    // Days since 1970-01-01 of the proleptic Gregorian calendar.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Floor division into 400-year cycles. Plain division rounds toward zero, so year -1 would
    // land in era 0; with the shift by 399 it gives -400 / 400 = -1, and yoe stays in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of a year that starts on 1 March, which puts the leap day last so that month offsets do
    // not depend on it. April has index 1: (153 + 2) / 5 = 31, the length of March.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year cycle has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
    const int64_t days = era * 146097 + doe - 719468;
    // For 0001-01-01 the steps above give doy 306 in era 0, so days is -719162 and the result is
    // 1.
    return static_cast<int32_t>(days + 719163);  // 0001-01-01 is day 1
}

// Reverses EncodeNEVDate with the same March-based year. Day 1 gives z = 306, mp = 10 and so 1
// January of year 1.
void DecodeNEVDate(int32_t date, int& year, int& month, int& day) {
    const int64_t z = static_cast<int64_t>(date) - 719163 + 719468;
    // Floor division again, so that days before 0000-03-01 fall in a negative era and doe stays in
    // 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of a cycle, 146096 / 365
    // would give year 400; corrected it is (146096 - 100 + 4 - 1) / 365 = 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March: 0..9 are March to December, 10 and 11 are January and February, which
    // belong to the next calendar year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

namespace {

// Being noreturn, it lets callers dereference an optional or leave a branch right after the check
// that calls it.
[[noreturn]] void CastFailed(TNEVBaseFieldType from, TNEVBaseFieldType to) {
    NEVRaise(30051, "Cannot cast from '%s' to '%s'", BaseFieldTypeName(from), BaseFieldTypeName(to));
}

// Accepts years 1 to 9999 only. The month is checked before it indexes kDays. 2000 is a leap year
// and 1900 is not.
bool ValidDate(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

// Neither 24:00:00 nor a leap second (second 60) is accepted.
bool ValidTime(int h, int n, int s, int ms) { return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000; }

// Milliseconds since midnight: 12:30:15.500 is 45015 seconds and gives 45015500. The largest valid
// time, 86399999, fits easily in 32 bits.
int32_t EncodeTime(int h, int n, int s, int ms) { return ((h * 60 + n) * 60 + s) * 1000 + ms; }

}  // namespace

// The double counts whole days from another origin, and kDateDelta shifts that count to the NEV
// day number. Truncation drops the time of day toward zero, for negative values too.
int32_t DateTimeToNEVDate(double dateTime) {
    const double days = std::trunc(dateTime) + kDateDelta;
    // Written as a negated range test so that NaN, which fails every comparison, is rejected as
    // well.
    if (!(days >= INT32_MIN && days <= INT32_MAX)) CastFailed(bftDouble, bftDate);
    return static_cast<int32_t>(days);
}

int32_t DateTimeToNEVTime(double dateTime) {
    // The time of day is the size of the fraction whatever the sign, so 1.25 and -1.25 both mean
    // 06:00. An infinite input makes this NaN, which the next check rejects.
    const double fraction = std::fabs(dateTime - std::trunc(dateTime));
    if (!std::isfinite(fraction)) CastFailed(bftDouble, bftTime);
    return static_cast<int32_t>(std::nearbyint(fraction * kMSecsPerDay));  // round half to even
}

TNEVDateTime DateTimeToNEVDateTime(double dateTime) {
    return TNEVDateTime{DateTimeToNEVDate(dateTime), DateTimeToNEVTime(dateTime)};
}

double NEVDateToDateTime(int32_t date) { return static_cast<double>(date) - kDateDelta; }

double NEVTimeToDateTime(int32_t time) {
    const double days = static_cast<double>(time) / kMSecsPerDay;
    // Keeps only the fraction, so a time of one full day or more adds no days.
    return days - std::trunc(days);
}

double NEVDateTimeToDateTime(const TNEVDateTime& value) {
    const double date = NEVDateToDateTime(value.Date);
    const double time = NEVTimeToDateTime(value.Time);
    // Before day zero the time must be subtracted, because the fraction is read back by its
    // magnitude: day -1 at 06:00 is -1.25, which truncates to -1 and leaves 0.25. Adding would
    // give -0.75 and lose the day.
    return date >= 0 ? date + time : date - time;
}

// The one settings object of the process, created on first use and returned by reference. A change
// made through the reference affects all later text conversions, in both directions.
TNEVFormatSettings& NEVFormatSettings() {
    static TNEVFormatSettings settings;
    return settings;
}

std::string NEVDateToText(int32_t date) {
    int y = 0, m = 0, d = 0;
    DecodeNEVDate(date, y, m, d);
    const TNEVFormatSettings& fs = NEVFormatSettings();
    const char sep = fs.DateSeparator;
    char text[64];
    switch (fs.DateOrder) {
        case TNEVFormatSettings::TDateOrder::DMY: std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", d, sep, m, sep, y); break;
        case TNEVFormatSettings::TDateOrder::MDY: std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", m, sep, d, sep, y); break;
        case TNEVFormatSettings::TDateOrder::YMD: std::snprintf(text, sizeof text, "%04d%c%02d%c%02d", y, sep, m, sep, d); break;
    }
    return text;
}

std::string NEVTimeToText(int32_t time) {
    // The double remainder brings negative times into the day: -1000 becomes 86399000, shown as
    // 23:59:59. Milliseconds are not part of the text.
    const int64_t t = ((static_cast<int64_t>(time) % kMSecsPerDay) + kMSecsPerDay) % kMSecsPerDay;
    const int h = static_cast<int>(t / 3600000), n = static_cast<int>(t / 60000 % 60), s = static_cast<int>(t / 1000 % 60);
    const char sep = NEVFormatSettings().TimeSeparator;
    char text[32];
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", h, sep, n, sep, s);
    return text;
}

std::string NEVDateTimeToText(const TNEVDateTime& value) {
    // The date alone at midnight, the time alone without a date.
    if (value.Date == kEmptyDate) return NEVTimeToText(value.Time);
    // The order of the tests matters: an empty date with time 0 has already been written as a
    // time.
    if (value.Time == 0) return NEVDateToText(value.Date);
    return NEVDateToText(value.Date) + " " + NEVTimeToText(value.Time);
}

// Writes up to 15 significant digits without trailing zeros. NaN and the infinities get fixed
// words first, as the exponent handling below expects digits.
std::string NEVFloatToText(long double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char text[64];
    std::snprintf(text, sizeof text, "%.15Lg", value);
    std::string s = text;
    // Exponent as 1E20 / 1E-7, decimal separator of the locale.
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        std::string mantissa = s.substr(0, e);
        std::string exponent = s.substr(e + 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        // printf writes a signed exponent of at least two digits, such as 1e+20 or 1e-07. The sign
        // is taken off here and the leading zeros next, keeping at least one digit, and only a
        // minus is put back.
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
        while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
        s = mantissa + "E" + (negative ? "-" : "") + exponent;
    }
    for (char& c : s)
        if (c == '.') c = NEVFormatSettings().DecimalSeparator;
    return s;
}

std::string NEVCurrencyToText(double value) {
    // Rounds to four decimals before formatting, so 12.34567 becomes 12.3457.
    const long double rounded = std::nearbyint(static_cast<long double>(value) * 10000.0L) / 10000.0L;
    return NEVFloatToText(rounded);
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Succeeds only if the whole trimmed text is one decimal number that fits T; empty text, trailing
// characters and overflow all give nullopt.
template <typename T>
std::optional<T> ParseInteger(std::string_view s) {
    s = Trim(s);
    // from_chars accepts a leading minus but not a plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Parses with the given decimal separator and allows an exponent, as in "1.5E3". The result is
// always finite when there is one.
std::optional<long double> ParseFloat(std::string_view s, char decimalSeparator) {
    s = Trim(s);
    std::string text(s);
    if (decimalSeparator != '.') {
        for (char& c : text) {
            // With another separator in force a point is an error, not a second decimal sign: with
            // ',' the text "1.5" is refused and "1,5" is read as 1.5.
            if (c == '.') return std::nullopt;
            if (c == decimalSeparator) c = '.';
        }
    }
    std::string_view v = text;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    // Only numbers in positional notation: no "inf", "nan" or hex forms.
    if (v.empty()) return std::nullopt;
    // Looks past a minus sign so that "-inf" and "-nan" are refused like their unsigned forms,
    // which from_chars would accept.
    const char first = v.front() == '-' && v.size() > 1 ? v[1] : v.front();
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '.')) return std::nullopt;
    long double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A group of exactly `digits` digits at `pos` that ends at a non-digit or at
// the end of the text.
bool DigitGroup(std::string_view s, size_t& pos, int digits, int& value) {
    value = 0;
    size_t i = pos;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        value = value * 10 + (s[i] - '0');
        ++i;
        // Stops at the first digit too many, so "123" is no group of two and a long run of digits
        // cannot overflow value.
        if (i - pos > static_cast<size_t>(digits)) return false;
    }
    if (i - pos != static_cast<size_t>(digits)) return false;
    // pos moves only on success; after a failure it still points to the start of the group.
    pos = i;
    return true;
}

// One separator character (the digit group before it ended at a non-digit).
bool Separator(std::string_view s, size_t& pos) {
    if (pos >= s.size()) return false;
    ++pos;
    return true;
}

// The && chain stops at the first mismatch, so y, m and d are all set only when it returns true.
bool FixedDate(std::string_view s, size_t& pos, int& y, int& m, int& d) {
    return DigitGroup(s, pos, 4, y) && Separator(s, pos) && DigitGroup(s, pos, 2, m) && Separator(s, pos) &&
           DigitGroup(s, pos, 2, d);
}

bool FixedTime(std::string_view s, size_t& pos, int& h, int& n, int& sec) {
    return DigitGroup(s, pos, 2, h) && Separator(s, pos) && DigitGroup(s, pos, 2, n) && Separator(s, pos) &&
           DigitGroup(s, pos, 2, sec);
}

// The fixed forms: "yyyy?mm?dd", "hh?nn?ss", "yyyy?mm?dd?hh?nn?ss", the
// text ending right after the last group.
std::optional<TNEVDateTime> FixedDateTimeForm(std::string_view s) {
    size_t pos = 0;
    int y, m, d, h, n, sec;
    if (!FixedDate(s, pos, y, m, d) || !Separator(s, pos) || !FixedTime(s, pos, h, n, sec) || pos != s.size())
        return std::nullopt;
    // Matching the pattern is not enough: "2024-02-30 10:00:00" has the right form but fails
    // ValidDate. The nullopt lets the caller go on to another format.
    if (!ValidDate(y, m, d) || !ValidTime(h, n, sec, 0)) return std::nullopt;
    return TNEVDateTime{EncodeNEVDate(y, m, d), EncodeTime(h, n, sec, 0)};
}

std::optional<int32_t> FixedDateForm(std::string_view s) {
    size_t pos = 0;
    int y, m, d;
    // Requiring the end of the text keeps a full date-time from passing as a date. Blanks are not
    // trimmed, so a leading or trailing one also fails here.
    if (!FixedDate(s, pos, y, m, d) || pos != s.size() || !ValidDate(y, m, d)) return std::nullopt;
    return EncodeNEVDate(y, m, d);
}

std::optional<int32_t> FixedTimeForm(std::string_view s) {
    size_t pos = 0;
    int h, n, sec;
    if (!FixedTime(s, pos, h, n, sec) || pos != s.size() || !ValidTime(h, n, sec, 0)) return std::nullopt;
    return EncodeTime(h, n, sec, 0);
}

// Numbers separated by `sep` (blanks around them allowed).
std::optional<std::vector<int>> NumberList(std::string_view s, char sep, size_t maxCount,
                                           std::vector<size_t>* digitCounts = nullptr) {
    std::vector<int> out;
    size_t pos = 0;
    while (true) {
        while (pos < s.size() && s[pos] == ' ') ++pos;
        const size_t start = pos;
        int v = 0;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
            // At most six digits per number, which keeps v well within int.
            if (pos - start >= 6) return std::nullopt;
            v = v * 10 + (s[pos] - '0');
            ++pos;
        }
        // Every round needs a digit, so empty text, doubled separators and a separator at the end
        // are refused.
        if (pos == start) return std::nullopt;
        out.push_back(v);
        // The lengths are reported because the values lose leading zeros: "07" and "0007" both
        // give 7, but LocaleDate treats them differently as years.
        if (digitCounts != nullptr) digitCounts->push_back(pos - start);
        while (pos < s.size() && s[pos] == ' ') ++pos;
        if (pos == s.size()) break;
        if (s[pos] != sep || out.size() >= maxCount) return std::nullopt;
        ++pos;
    }
    return out;
}

// The locale's short date: day, month and year in the locale's order; a
// year of one or two digits is taken in 1950..2049.
std::optional<int32_t> LocaleDate(std::string_view s) {
    const TNEVFormatSettings& fs = NEVFormatSettings();
    std::vector<size_t> digits;
    const auto parts = NumberList(Trim(s), fs.DateSeparator, 3, &digits);
    // Three parts are required; a date without its year is not completed from today's date.
    if (!parts || parts->size() != 3) return std::nullopt;
    int y = 0, m = 0, d = 0;
    size_t yearDigits = 0;
    switch (fs.DateOrder) {
        case TNEVFormatSettings::TDateOrder::DMY: d = (*parts)[0], m = (*parts)[1], y = (*parts)[2], yearDigits = digits[2]; break;
        case TNEVFormatSettings::TDateOrder::MDY: m = (*parts)[0], d = (*parts)[1], y = (*parts)[2], yearDigits = digits[2]; break;
        case TNEVFormatSettings::TDateOrder::YMD: y = (*parts)[0], m = (*parts)[1], d = (*parts)[2], yearDigits = digits[0]; break;
    }
    // Goes by the digits typed, not the value: "49" becomes 2049 and "50" becomes 1950, while
    // "0050" stays year 50.
    if (yearDigits <= 2) y += y < 50 ? 2000 : 1900;
    if (!ValidDate(y, m, d)) return std::nullopt;
    return EncodeNEVDate(y, m, d);
}

// The locale's time: hours and minutes, optionally seconds and ".zzz".
std::optional<int32_t> LocaleTime(std::string_view s) {
    s = Trim(s);
    int ms = 0;
    // The fraction is cut off at a point whatever the locale's decimal separator is.
    const size_t dot = s.find('.');
    if (dot != std::string_view::npos) {
        const auto fraction = ParseInteger<int>(s.substr(dot + 1));
        if (!fraction || s.size() - dot - 1 > 3) return std::nullopt;
        ms = *fraction;
        // Scales by the number of characters after the point: ".5" gives 500 and ".05" gives 50. A
        // negative fraction gets this far but is refused by ValidTime.
        for (size_t k = s.size() - dot - 1; k < 3; ++k) ms *= 10;
        s = s.substr(0, dot);
    }
    const auto parts = NumberList(s, NEVFormatSettings().TimeSeparator, 3);
    if (!parts || parts->size() < 2) return std::nullopt;
    const int h = (*parts)[0], n = (*parts)[1], sec = parts->size() > 2 ? (*parts)[2] : 0;
    if (!ValidTime(h, n, sec, ms)) return std::nullopt;
    return EncodeTime(h, n, sec, ms);
}

// The locale's date-time: a date, optionally followed by blanks and a time.
std::optional<TNEVDateTime> LocaleDateTime(std::string_view s) {
    s = Trim(s);
    const size_t blank = s.find(' ');
    // A single word is tried as a date first and only then as a time, which is returned with
    // kEmptyDate.
    if (blank == std::string_view::npos) {
        if (const auto date = LocaleDate(s)) return TNEVDateTime{*date, 0};
        if (const auto time = LocaleTime(s)) return TNEVDateTime{kEmptyDate, *time};
        return std::nullopt;
    }
    const auto date = LocaleDate(s.substr(0, blank));
    // Splits at the first blank, so a date with blanks inside does not work in this form. Further
    // blanks before the time are removed by LocaleTime.
    const auto time = LocaleTime(s.substr(blank + 1));
    if (!date || !time) return std::nullopt;
    return TNEVDateTime{*date, *time};
}

// ---------------------------------------------------------------------------
// Building converted buffers

// A converted value; `ok` is false for a pair of types without a conversion.
struct TOut {
    // Owns the new buffer; null when the result is empty, even though `ok` is then true.
    TNEVMemPtr data;
    int32_t size = 0;
    bool ok = false;
};

// Copies n bytes into memory from the engine's memory manager and marks the result as converted.
// The size must fit the 32-bit size field.
TOut Bytes(const void* p, size_t n) {
    TOut out;
    out.ok = true;
    if (n > static_cast<size_t>(INT32_MAX)) NEVRaise(30763, "Cannot copy data into new memory");
    out.size = static_cast<int32_t>(n);
    // An empty result allocates nothing and leaves the pointer null.
    if (n == 0) return out;
    try {
        out.data = TNEVMemPtr(static_cast<uint8_t*>(NEVMemoryManager().GetMem(n)));
    } catch (const ENEVException&) {
        // Replaces the memory manager's own error with the one for conversions.
        NEVRaise(30764, "Cannot copy data into new memory");
    }
    std::memcpy(out.data.get(), p, n);
    return out;
}

// Stores the value's bytes as they lie in memory, so T must be exactly the storage type of the
// target: an int64_t passed for a 32-bit field would give 8 bytes.
template <typename T>
TOut Fixed(T value) {
    return Bytes(&value, sizeof value);
}

// Includes bftBlob, which IsTextTarget leaves out: a blob can be read as text, but numbers, dates
// and logicals are not written into one.
bool IsAnsiTextType(TNEVBaseFieldType t) { return t == bftChar || t == bftVarchar || t == bftClob || t == bftBlob; }
bool IsWideTextType(TNEVBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar || t == bftWideClob; }
bool IsTextTarget(TNEVBaseFieldType t) {
    return t == bftChar || t == bftVarchar || t == bftClob || IsWideTextType(t);
}

// An ANSI text in the form of `to`: zero-terminated for bftChar, bftVarchar
// and bftBlob, bare for bftClob.
TOut AnsiText(std::string_view text, TNEVBaseFieldType to) {
    if (to == bftClob) return Bytes(text.data(), text.size());
    std::string z(text);
    z.push_back('\0');
    // The terminator counts in the size, so an empty text takes one byte here, but none as
    // bftClob.
    return Bytes(z.data(), z.size());
}

TOut WideText(std::u16string_view text, TNEVBaseFieldType to) {
    std::u16string z(text);
    if (to != bftWideClob) z.push_back(u'\0');
    // Sizes are in bytes, two per UTF-16 unit; the terminator is left out only for bftWideClob.
    return Bytes(z.data(), z.size() * 2);
}

// A text made by the engine (digits, dates, "True") in any text type.
TOut Text(const std::string& text, TNEVBaseFieldType to) {
    if (IsWideTextType(to)) return WideText(platform::AnsiToUtf16(text), to);
    return AnsiText(text, to);
}

// An integer value in an integer type, cut to its width.
TOut IntegerIn(int64_t v, TNEVBaseFieldType to) {
    switch (to) {
        case bftSignedInt8: return Fixed(static_cast<int8_t>(v));
        case bftSignedInt16: return Fixed(static_cast<int16_t>(v));
        case bftSignedInt32: return Fixed(static_cast<int32_t>(v));
        case bftSignedInt64: return Fixed(v);
        case bftUnsignedInt8: return Fixed(static_cast<uint8_t>(v));
        case bftUnsignedInt16: return Fixed(static_cast<uint16_t>(v));
        case bftUnsignedInt32: return Fixed(static_cast<uint32_t>(v));
        default: break;
    }
    return {};
}

// A finite value beyond the range of the target is an overflow, not an
// infinity.
TOut FloatIn(long double v, TNEVBaseFieldType to, TNEVBaseFieldType from) {
    const long double magnitude = std::fabs(v);
    switch (to) {
        case bftSingle:
            // Only finite values are checked; an infinity or NaN in the source is passed on as it
            // is.
            if (std::isfinite(v) && magnitude > std::numeric_limits<float>::max()) CastFailed(from, to);
            return Fixed(static_cast<float>(v));
        case bftDouble:
        // bftCurrency is stored as a double, without rounding to four decimals; that happens only
        // when it is turned into text.
        case bftCurrency:
            if (std::isfinite(v) && magnitude > std::numeric_limits<double>::max()) CastFailed(from, to);
            return Fixed(static_cast<double>(v));
        case bftExtended: {
            uint8_t bytes[10];
            StoreExtended(bytes, v);
            return Bytes(bytes, 10);
        }
        default: break;
    }
    return {};
}

// True is stored as -1, all 16 bits set, and false as 0.
TOut Logical(bool v) { return Fixed(static_cast<int16_t>(v ? -1 : 0)); }

// A number (integer `i` when `isInteger`, else `f`) in any numeric type.
TOut NumberIn(int64_t i, TNEVBaseFieldType to) {
    if (IsIntegerType(to)) return IntegerIn(i, to);
    // The 64-bit mantissa of long double holds any int64_t exactly, and even the range of float is
    // far wider, so the overflow check in FloatIn cannot fail here.
    return FloatIn(static_cast<long double>(i), to, bftSignedInt64);
}

// ---------------------------------------------------------------------------
// Reading source values

template <typename T>
T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

long double LoadFloat(const void* p, TNEVBaseFieldType t) {
    switch (t) {
        case bftSingle: return Load<float>(p);
        case bftDouble:
        case bftCurrency: return Load<double>(p);
        case bftExtended: return LoadExtended(p);
        default: return 0;
    }
}

// The text of an ANSI source: its bytes up to the first zero byte.
std::string_view AnsiSource(const void* p, int32_t size) {
    const char* c = static_cast<const char*>(p);
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    const void* zero = n > 0 ? std::memchr(c, 0, n) : nullptr;
    // The view points into the caller's buffer and must not outlive it. Without a zero byte the
    // whole size is text, so the source needs no terminator.
    return std::string_view(c, zero != nullptr ? static_cast<const char*>(zero) - c : n);
}

std::u16string WideSource(const void* p, int32_t size) {
    // An odd last byte is ignored, and a negative size counts as empty.
    const size_t n = size > 0 ? static_cast<size_t>(size) / 2 : 0;
    std::u16string text(n, u'\0');
    if (n > 0) std::memcpy(text.data(), p, n * 2);
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.resize(zero);
    return text;
}

// The upper bound is exclusive because 2^63 itself does not fit. NaN fails both comparisons and so
// returns false.
bool FitsInt64(long double v) { return v >= -9223372036854775808.0L && v < 9223372036854775808.0L; }

// ---------------------------------------------------------------------------
// The conversions by source class

TOut FromText(std::string_view text, bool wideSource, TNEVBaseFieldType from, TNEVBaseFieldType to) {
    if (IsIntegerType(to)) {
        if (to == bftSignedInt64) {
            const auto v = ParseInteger<int64_t>(text);
            if (!v) CastFailed(from, to);
            return IntegerIn(*v, to);
        }
        const auto v = ParseInteger<int32_t>(text);
        if (!v) CastFailed(from, to);
        return IntegerIn(*v, to);
    }
    if (IsFloatType(to)) {
        const auto v = ParseFloat(text, '.');
        if (!v) CastFailed(from, to);
        return FloatIn(*v, to, from);
    }
    if (to == bftCurrency) {
        // Currency text uses the locale's decimal separator, while the float types above always
        // expect a point. With ',' as separator, "1,5" converts to bftCurrency but not to
        // bftDouble.
        const auto v = ParseFloat(text, NEVFormatSettings().DecimalSeparator);
        if (!v) CastFailed(from, to);
        return FloatIn(*v, to, from);
    }
    if (to == bftLogical) {
        const std::string upper = platform::AsciiUpper(Trim(text));
        // Any other text is false without an error, "yes" as well as the empty string.
        return Logical(upper == "1" || upper == "TRUE");
    }
    // The fixed forms apply to ANSI strings only; wide strings and BLOB
    // contents (bftBlob, bftClob) go to the locale's formats directly.
    const bool fixedForms = !wideSource && IsStringType(from);
    if (to == bftDate) {
        if (fixedForms) {
            // The fixed forms come before the locale's, so they mean the same under every setting.
            // A full date-time is accepted for a date and its time dropped.
            if (const auto dt = FixedDateTimeForm(text)) return Fixed(dt->Date);
            if (const auto d = FixedDateForm(text)) return Fixed(*d);
        }
        if (const auto d = LocaleDate(text)) return Fixed(*d);
        CastFailed(from, to);
    }
    if (to == bftTime) {
        if (fixedForms)
            if (const auto t = FixedTimeForm(text)) return Fixed(*t);
        // LocaleTime alone accepts times without seconds or with a fraction, such as "10:30" or
        // "10:30:15.5".
        if (const auto t = LocaleTime(text)) return Fixed(*t);
        CastFailed(from, to);
    }
    if (to == bftDateTime) {
        if (fixedForms) {
            if (const auto dt = FixedDateTimeForm(text)) return Fixed(*dt);
            if (const auto d = FixedDateForm(text)) return Fixed(TNEVDateTime{*d, 0});
        }
        if (const auto dt = LocaleDateTime(text)) return Fixed(*dt);
        CastFailed(from, to);
    }
    // Reached by targets with no parser, for example wide text to bftBlob.
    NEVRaise(30762, "Cannot cast from '%s' to '%s'", BaseFieldTypeName(from), BaseFieldTypeName(to));
}

TOut FromInteger(int64_t v, TNEVBaseFieldType to) {
    if (IsTextTarget(to)) return Text(std::to_string(v), to);
    if (IsNumericType(to)) return NumberIn(v, to);
    switch (to) {
        // An integer is taken as the NEV day number itself, without kDateDelta, so 1 means
        // 0001-01-01.
        case bftDate: return Fixed(static_cast<int32_t>(v));
        // The remainder is smaller than a day in milliseconds, so it fits 32 bits for any v; it
        // keeps the sign of v.
        case bftTime: return Fixed(static_cast<int32_t>(v % kMSecsPerDay));
        case bftDateTime: return Fixed(TNEVDateTime{static_cast<int32_t>(v), 0});
        case bftLogical: return Logical(v != 0);
        default: return {};
    }
}

TOut FromFloat(long double v, TNEVBaseFieldType from, TNEVBaseFieldType to) {
    if (IsTextTarget(to)) return Text(from == bftCurrency ? NEVCurrencyToText(static_cast<double>(v)) : NEVFloatToText(v), to);
    if (IsFloatType(to) || to == bftCurrency) return FloatIn(v, to, from);
    if (to == bftLogical) return Logical(v != 0);
    // Integers and dates use the part before the point, cut toward zero: 2.9 gives 2 and -2.9
    // gives -2.
    const long double whole = std::trunc(v);
    if (IsIntegerType(to)) {
        // Must come before the cast, since converting an out-of-range or NaN value to int64_t is
        // undefined.
        if (!FitsInt64(whole)) CastFailed(from, to);
        return IntegerIn(static_cast<int64_t>(whole), to);
    }
    // Currency has no date or time form, so ConvertData reports the pair as unsupported.
    if (from == bftCurrency) return {};
    // Dates need a whole part that fits 32 bits. bftTime is exempt because it is reduced modulo a
    // day, and has its own 64-bit check below.
    if (!(whole >= INT32_MIN && whole <= INT32_MAX) && to != bftTime) CastFailed(from, to);
    switch (to) {
        case bftDate: return Fixed(static_cast<int32_t>(whole));
        case bftTime: {
            if (!FitsInt64(whole)) CastFailed(from, to);
            return Fixed(static_cast<int32_t>(static_cast<int64_t>(whole) % kMSecsPerDay));
        }
        case bftDateTime: {
            const long double fraction = v - whole;
            // Whole days become the date and the fraction the time: 730180.5 is 2000-03-01 at
            // 43200000 ms, noon. Parts of a millisecond are cut off, not rounded.
            return Fixed(TNEVDateTime{static_cast<int32_t>(whole), static_cast<int32_t>(fraction * kMSecsPerDay)});
        }
        default: return {};
    }
}

TOut FromDate(int32_t d, TNEVBaseFieldType to) {
    // The empty date becomes an empty text, not a formatted day number.
    if (IsTextTarget(to)) return Text(d == kEmptyDate ? std::string() : NEVDateToText(d), to);
    if (IsNumericType(to)) return NumberIn(d, to);
    switch (to) {
        case bftTime: return Fixed(static_cast<int32_t>(d % kMSecsPerDay));
        case bftDateTime: return Fixed(TNEVDateTime{d, 0});
        case bftLogical: return Logical(d != kEmptyDate);
        default: return {};
    }
}

TOut FromTime(int32_t t, TNEVBaseFieldType to) {
    // Time 0 counts as empty, so midnight gives an empty text here, although NEVTimeToText itself
    // would write it out.
    if (IsTextTarget(to)) return Text(t == 0 ? std::string() : NEVTimeToText(t), to);
    if (IsNumericType(to)) return NumberIn(t, to);
    switch (to) {
        case bftDate: return Fixed(t);
        case bftDateTime: return Fixed(TNEVDateTime{kEmptyDate, t});
        case bftLogical: return Logical(t != 0);
        default: return {};
    }
}

TOut FromDateTime(const TNEVDateTime& v, TNEVBaseFieldType to) {
    // Empty needs both parts: a time without a date still counts as a value and is true as a
    // logical.
    const bool empty = v.Date == kEmptyDate && v.Time == 0;
    if (IsTextTarget(to)) return Text(empty ? std::string() : NEVDateTimeToText(v), to);
    // Integers receive the day number only; the time of day is lost.
    if (IsIntegerType(to)) return IntegerIn(v.Date, to);
    if (IsFloatType(to) || to == bftCurrency) {
        // A time without a date must yield the bare fraction, so 06:00 gives 0.25 whatever number
        // kEmptyDate is. With a date the result is days plus fraction, the form FromFloat splits
        // again.
        const long double date = v.Date == kEmptyDate ? 0 : v.Date;
        return FloatIn(date + static_cast<long double>(v.Time) / kMSecsPerDay, to, bftDateTime);
    }
    switch (to) {
        case bftDate: return Fixed(v.Date);
        case bftTime: return Fixed(v.Time);
        case bftLogical: return Logical(!empty);
        default: return {};
    }
}

TOut FromLogical(bool b, TNEVBaseFieldType to) {
    if (IsTextTarget(to)) return Text(b ? "True" : "False", to);
    // Numbers get 1 for true, not the stored -1.
    if (IsNumericType(to)) return NumberIn(b ? 1 : 0, to);
    return {};
}

}  // namespace

// Widens any integer type to int64_t, which holds every value of the 32-bit unsigned type too, so
// no sign is lost. Other types raise an error.
int64_t LoadInteger(const void* p, TNEVBaseFieldType t) {
    switch (t) {
        case bftSignedInt8: return Load<int8_t>(p);
        case bftSignedInt16: return Load<int16_t>(p);
        case bftSignedInt32: return Load<int32_t>(p);
        case bftSignedInt64: return Load<int64_t>(p);
        case bftUnsignedInt8: return Load<uint8_t>(p);
        case bftUnsignedInt16: return Load<uint16_t>(p);
        case bftUnsignedInt32: return Load<uint32_t>(p);
        default: break;
    }
    NEVRaise(30760, "Cannot cast from '%s' to '%s'", BaseFieldTypeName(t), BaseFieldTypeName(bftSignedInt64));
}

// Returns false for a type that is not an integer and then leaves low and high untouched.
bool IntegerTypeRange(TNEVBaseFieldType t, int64_t& low, int64_t& high) {
    switch (t) {
        case bftSignedInt8: low = INT8_MIN, high = INT8_MAX; return true;
        case bftSignedInt16: low = INT16_MIN, high = INT16_MAX; return true;
        case bftSignedInt32: low = INT32_MIN, high = INT32_MAX; return true;
        case bftSignedInt64: low = INT64_MIN, high = INT64_MAX; return true;
        case bftUnsignedInt8: low = 0, high = UINT8_MAX; return true;
        case bftUnsignedInt16: low = 0, high = UINT16_MAX; return true;
        case bftUnsignedInt32: low = 0, high = UINT32_MAX; return true;
        default: return false;
    }
}

TNEVMemPtr ConvertData(const void* buffer, int32_t size, TNEVBaseFieldType fromType, TNEVBaseFieldType toType,
                       int32_t& outSize) {
    // A fixed-size source must hold its bytes.
    const bool fixedSize = IsNumericType(fromType) || IsDateTimeType(fromType) || fromType == bftLogical;
    // Checked before any Load, which reads its full width without looking at size. Text and blob
    // sources are exempt and may be empty.
    if (fixedSize && (buffer == nullptr || size < GetDataSize(fromType, 0))) CastFailed(fromType, toType);

    TOut out;
    bool converted = true;
    // Comes first so that equal types are copied byte for byte, including zero bytes and whatever
    // follows them, which the text branches would cut off.
    if (fromType == toType) {
        out = Bytes(buffer, static_cast<size_t>(std::max(size, 0)));
    } else if (fromType == bftClob && toType == bftVarchar) {
        // The text keeps its bytes and gains its terminator.
        std::string bytes(static_cast<const char*>(buffer), static_cast<size_t>(std::max(size, 0)));
        // This branch must precede the general ANSI one, where AnsiSource would stop at the first
        // zero byte inside the clob.
        bytes.push_back('\0');
        out = Bytes(bytes.data(), bytes.size());
    } else if (IsAnsiTextType(fromType)) {
        // The text branches leave `converted` true, because FromText raises its own error for a
        // target it cannot produce.
        const std::string_view text = AnsiSource(buffer, size);
        if (toType == bftChar || toType == bftVarchar || toType == bftClob || toType == bftBlob)
            out = AnsiText(text, toType);
        else if (IsWideTextType(toType))
            out = WideText(platform::AnsiToUtf16(text), toType);
        else
            out = FromText(text, false, fromType, toType);
    } else if (IsWideTextType(fromType)) {
        // Targets that are not wide text go through the ANSI code page first, so one set of
        // parsers serves both kinds of source.
        const std::u16string text = WideSource(buffer, size);
        if (toType == bftChar || toType == bftVarchar || toType == bftClob)
            out = AnsiText(platform::Utf16ToAnsi(text), toType);
        else if (IsWideTextType(toType))
            out = WideText(text, toType);
        else
            out = FromText(platform::Utf16ToAnsi(text), true, fromType, toType);
    } else if (IsIntegerType(fromType)) {
        out = FromInteger(LoadInteger(buffer, fromType), toType);
        converted = out.ok;
    } else if (IsFloatType(fromType) || fromType == bftCurrency) {
        out = FromFloat(LoadFloat(buffer, fromType), fromType, toType);
        converted = out.ok;
    } else if (fromType == bftDate) {
        out = FromDate(Load<int32_t>(buffer), toType);
        converted = out.ok;
    } else if (fromType == bftTime) {
        out = FromTime(Load<int32_t>(buffer), toType);
        converted = out.ok;
    } else if (fromType == bftDateTime) {
        out = FromDateTime(Load<TNEVDateTime>(buffer), toType);
        converted = out.ok;
    } else if (fromType == bftLogical) {
        // Any value other than zero is true, not only the -1 that Logical writes.
        out = FromLogical(Load<int16_t>(buffer) != 0, toType);
        converted = out.ok;
    } else {
        converted = false;
    }
    if (!converted)
        NEVRaise(30052, "Cannot cast from '%s' to '%s'", BaseFieldTypeName(fromType), BaseFieldTypeName(toType));
    // Set only on success; when an error is raised the caller's outSize keeps its old value.
    outSize = out.size;
    // A member of a local is not moved implicitly on return, so the owning pointer needs the
    // explicit move. The caller owns the buffer, which is null when outSize is 0.
    return std::move(out.data);
}
