/*
 * Orders texts with one of two ICU collators, opened together on first use and shared by all later
 * comparisons. Single-byte texts are widened to UTF-16 and then take the same path as wide ones,
 * so both kinds sort alike. A collator that could not be opened shows up as a Failed result, not
 * as an exception.
 */
#include "platform/Collation.h"

#include "platform/AnsiCodePage.h"

#include <unicode/ucol.h>

#include <string>

namespace platform {

namespace {

struct Collators {
    UCollator* caseSensitive = nullptr;
    UCollator* caseInsensitive = nullptr;
    std::string locale;

    Collators() : locale("root") {
        caseSensitive = Open(UCOL_TERTIARY);
        caseInsensitive = Open(UCOL_SECONDARY);
        // Cleared only after both calls because Open reads locale; one missing collator is enough
        // to report no locale.
        if (caseSensitive == nullptr || caseInsensitive == nullptr) locale.clear();
    }
    ~Collators() {
        if (caseSensitive != nullptr) ucol_close(caseSensitive);
        if (caseInsensitive != nullptr) ucol_close(caseInsensitive);
    }
    Collators(const Collators&) = delete;
    Collators& operator=(const Collators&) = delete;

    UCollator* Open(UColAttributeValue strength) const {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status)) return nullptr;
        ucol_setAttribute(c, UCOL_STRENGTH, strength, &status);
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        // ICU calls return at once when the status already holds a failure, so this one check
        // covers both attributes.
        if (U_FAILURE(status)) {
            ucol_close(c);
            return nullptr;
        }
        return c;
    }
};

const Collators& Instance() {
    static const Collators collators;
    return collators;
}

}  // namespace

CollationResult CompareWideStrings(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
    const Collators& c = Instance();
    const UCollator* collator = caseInsensitive ? c.caseInsensitive : c.caseSensitive;
    if (collator == nullptr) return CollationResult::Failed;
    // ICU takes lengths as int32_t and reads -1 as "NUL-terminated", so a longer size must not be
    // narrowed.
    if (a.size() > INT32_MAX || b.size() > INT32_MAX) return CollationResult::Failed;
    const UCollationResult r =
        ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                     reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
    switch (r) {
        case UCOL_LESS: return CollationResult::Less;
        case UCOL_EQUAL: return CollationResult::Equal;
        case UCOL_GREATER: return CollationResult::Greater;
    }
    return CollationResult::Failed;
}

namespace {

// Short texts (names, index keys) widen into a stack buffer: no heap work
// per comparison on the index paths.
constexpr size_t kStackChars = 512;

// The returned view points into stack or heap, both owned by the caller, and is valid only while
// they live. One byte gives one unit, so 512 bytes just fill the stack buffer and 513 go to the
// heap.
std::u16string_view Widen(std::string_view text, char16_t* stack, std::u16string& heap) {
    if (text.size() > kStackChars) {
        heap = AnsiToUtf16(text);
        return heap;
    }
    for (size_t i = 0; i < text.size(); ++i) stack[i] = AnsiToChar16(static_cast<unsigned char>(text[i]));
    return std::u16string_view(stack, text.size());
}

}  // namespace

CollationResult CompareAnsiStrings(std::string_view a, std::string_view b, bool caseInsensitive) {
    char16_t stackA[kStackChars];
    char16_t stackB[kStackChars];
    // Each side has its own buffers because both views are in use during the one comparison.
    std::u16string heapA, heapB;
    return CompareWideStrings(Widen(a, stackA, heapA), Widen(b, stackB, heapB), caseInsensitive);
}

const char* CollationLocale() { return Instance().locale.c_str(); }

}  // namespace platform
