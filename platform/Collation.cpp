#include "platform/Collation.h"

#include "platform/AnsiCodePage.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform {

namespace {

// What one code unit contributes, as the table holds it:
//   primary 0x0000  no element: ignored when `diacritic` is 0, else a
//                   nonspacing mark whose `diacritic` adds to the element
//                   before it;
//   primary 0x0001  two elements, kCollationExpansions[diacritic];
//   primary 0xFFFF  not in the table (a unit of a tabled block that the
//                   platform weighs otherwise);
//   otherwise       one element {primary, diacritic, caseWeight}.
// Real first-level weights lie in [0x0100, 0xFF00) (the generator checks it).
struct CollationEntry {
    uint16_t primary;
    uint8_t diacritic;
    uint8_t caseWeight;
};

struct CollationComposition {
    char16_t base;
    char16_t mark;
    char16_t composed;
};

#include "platform/CollationTable.inc"

constexpr uint16_t kNoElement = 0x0000;
constexpr uint16_t kExpansion = 0x0001;
constexpr uint16_t kUntabled = 0xFFFF;
// The diacritic and case weight of a plain element; trailing weights up to
// it are left out of a comparison.
constexpr uint8_t kPlainWeight = 2;
// The case-weight bits that case folding clears (upper case 0x10 and 0x08).
constexpr uint8_t kCaseBits = 0x18;
// Untabled code units weigh above every tabled first-level weight, in the
// order of their values.
constexpr uint32_t kUntabledPrimaryBase = 0x10000;

constexpr int16_t kNoBlock = -1;
constexpr std::array<int16_t, 256> kBlockIndex = [] {
    std::array<int16_t, 256> index{};
    index.fill(kNoBlock);
    for (size_t i = 0; i < std::size(kCollationTabledBlocks); ++i) {
        index[kCollationTabledBlocks[i]] = static_cast<int16_t>(i);
    }
    return index;
}();
static_assert(std::size(kCollationEntries) == 256 * std::size(kCollationTabledBlocks));

constexpr CollationEntry kUntabledEntry = {kUntabled, 0, 0};

const CollationEntry& EntryOf(char16_t unit) {
    const int16_t block = kBlockIndex[unit >> 8];
    if (block == kNoBlock) return kUntabledEntry;
    return kCollationEntries[static_cast<size_t>(block) * 256 + (unit & 0xFF)];
}

bool IsMark(const CollationEntry& e) { return e.primary == kNoElement && e.diacritic != 0; }

// A collation element. `primary` 0 is an element without a first-level
// weight: nonspacing marks at the start of a text.
struct Element {
    uint32_t primary = 0;
    uint8_t diacritic = kPlainWeight;
    uint8_t caseWeight = kPlainWeight;
};

// Walks the collation elements of a text, in order. The nonspacing marks
// (and ignored units) after an element are folded into its diacritic weight
// as it is read.
class ElementReader {
public:
    explicit ElementReader(std::u16string_view text) : text_(text) {}

    bool Next(Element* element) {
        if (pendingSecond_ != nullptr) {
            *element = FromEntry(*pendingSecond_);
            pendingSecond_ = nullptr;
            AbsorbMarks(element);
            return true;
        }
        while (pos_ < text_.size()) {
            const char16_t unit = text_[pos_++];
            const CollationEntry& entry = ComposedEntry(unit);
            if (entry.primary == kUntabled) {
                *element = Element{kUntabledPrimaryBase + unit, kPlainWeight, kPlainWeight};
            } else if (entry.primary == kNoElement) {
                if (entry.diacritic == 0) continue;  // ignored
                *element = Element{0, entry.diacritic, kPlainWeight};
            } else if (entry.primary == kExpansion) {
                const CollationEntry(&pair)[2] = kCollationExpansions[entry.diacritic];
                *element = FromEntry(pair[0]);
                pendingSecond_ = &pair[1];  // marks after the character belong to its last element
                return true;
            } else {
                *element = FromEntry(entry);
            }
            AbsorbMarks(element);
            return true;
        }
        return false;
    }

    // The next element that has a first-level weight: its weight, or 0 at the end.
    uint32_t NextPrimary() {
        Element element;
        while (Next(&element)) {
            if (element.primary != 0) return element.primary;
        }
        return 0;
    }

private:
    static Element FromEntry(const CollationEntry& e) { return Element{e.primary, e.diacritic, e.caseWeight}; }

    // The entry of the unit just read; a base followed at once by a mark
    // that composes with it takes the composed character's entry and the mark.
    const CollationEntry& ComposedEntry(char16_t unit) {
        const CollationEntry& entry = EntryOf(unit);
        if (pos_ >= text_.size() || !IsMark(EntryOf(text_[pos_]))) return entry;
        for (const CollationComposition& c : kCollationCompositions) {
            if (c.base == unit && c.mark == text_[pos_]) {
                ++pos_;
                return EntryOf(c.composed);
            }
        }
        return entry;
    }

    void AbsorbMarks(Element* element) {
        while (pos_ < text_.size()) {
            const CollationEntry& next = EntryOf(text_[pos_]);
            if (next.primary != kNoElement) return;
            element->diacritic = static_cast<uint8_t>(element->diacritic + next.diacritic);
            ++pos_;
        }
    }

    std::u16string_view text_;
    size_t pos_ = 0;
    const CollationEntry* pendingSecond_ = nullptr;
};

CollationResult Order(uint32_t a, uint32_t b) {
    return a < b ? CollationResult::Less : CollationResult::Greater;
}

CollationResult ComparePrimaries(std::u16string_view a, std::u16string_view b) {
    ElementReader ra(a), rb(b);
    for (;;) {
        const uint32_t pa = ra.NextPrimary();
        const uint32_t pb = rb.NextPrimary();
        if (pa != pb) return Order(pa, pb);  // the end (0) is below every weight
        if (pa == 0) return CollationResult::Equal;
    }
}

// Compares one later level: the weight `level` picks of every element, with
// the trailing plain weights left out.
template <typename Level>
CollationResult CompareLevel(std::u16string_view a, std::u16string_view b, Level level) {
    // The number of elements up to the last weight above plain.
    const auto significant = [&](std::u16string_view text) {
        ElementReader reader(text);
        Element e;
        size_t count = 0, last = 0;
        while (reader.Next(&e)) {
            ++count;
            if (level(e) > kPlainWeight) last = count;
        }
        return last;
    };
    const size_t la = significant(a), lb = significant(b);
    ElementReader ra(a), rb(b);
    Element ea, eb;
    for (size_t i = 0; i < la && i < lb; ++i) {
        ra.Next(&ea);
        rb.Next(&eb);
        if (level(ea) != level(eb)) return Order(level(ea), level(eb));
    }
    return la == lb ? CollationResult::Equal : Order(la, lb);
}

}  // namespace

CollationResult CompareWideStrings(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
    CollationResult r = ComparePrimaries(a, b);
    if (r != CollationResult::Equal) return r;
    r = CompareLevel(a, b, [](const Element& e) { return e.diacritic; });
    if (r != CollationResult::Equal) return r;
    if (caseInsensitive) {
        return CompareLevel(a, b, [](const Element& e) { return static_cast<uint8_t>(e.caseWeight & ~kCaseBits); });
    }
    return CompareLevel(a, b, [](const Element& e) { return e.caseWeight; });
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

const char* CollationLocale() { return "ru-RU (0419), string sort"; }

}  // namespace platform
