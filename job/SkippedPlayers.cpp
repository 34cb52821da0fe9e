/*
 * Remembers the code and name of each copied player and uses them to explain later refusals. A
 * name is first reduced to a UTF-16 key, which both the recording and the lookup go through, so
 * they agree on what counts as the same name. Refusals gather in one vector as records holding a
 * reason and, for a collision, the other player; the text and CSV functions work from those
 * records alone. A player must be recorded as copied before a refusal can name it as the holder.
 */
#include "job/SkippedPlayers.h"

#include "job/JobTexts.h"
#include "job/ListFile.h"
#include "job/SkippedPlayerTexts.h"
#include "platform/AnsiCodePage.h"
#include "platform/Collation.h"

namespace baselift {
namespace {

// The largest code the desktop's 16-bit code field holds.
constexpr int64_t kLargestCode = 65535;

// A name as the list compares it: a text as it is, a number by its digits,
// null as no name.
std::u16string NameKey(const FieldValue& name) {
    // The number 17 and the text "17" give the same key, and an empty text gives the same key as
    // null.
    if (name.IsText()) return name.AsText();
    if (name.IsInteger()) return platform::Utf8ToUtf16(std::to_string(name.AsInteger()));
    return {};
}

std::string Guillemets(const std::string& name) { return "«" + name + "»"; }

}  // namespace

bool SkippedPlayerList::CollatedLess::operator()(const std::u16string& a, const std::u16string& b) const {
    // The map treats two names as one key when neither sorts before the other, so differently
    // stored strings can match if the collation ranks them equal.
    return platform::CompareWideStrings(a, b, false) == platform::CollationResult::Less;
}

void SkippedPlayerList::Copied(int64_t code, const FieldValue& name) {
    const std::u16string key = NameKey(name);
    // emplace leaves an existing entry alone, so the first player recorded under a code or name
    // stays its holder.
    byCode_.emplace(code, key);
    byName_.emplace(key, code);
}

const SkippedPlayer& SkippedPlayerList::Refused(int64_t code, const FieldValue& name, platform::ErrorKind kind) {
    const std::u16string key = NameKey(name);
    SkippedPlayer p;
    p.code = code;
    p.name = platform::Utf16ToUtf8(key);
    const auto sameCode = byCode_.find(code);
    const auto sameName = byName_.find(key);
    // The error kind outranks both lookups: an out-of-range refusal names no other player even if
    // its code or name is already held.
    if (kind == platform::ErrorKind::OutOfRange) {
        p.reason = SkipReason::OutOfRange;
    } else if (sameCode != byCode_.end()) {
        p.reason = SkipReason::DuplicateCode;
        p.otherCode = code;
        p.otherName = platform::Utf16ToUtf8(sameCode->second);
    } else {
        // The table's other unique index is the one on the name.
        p.reason = key.empty() ? SkipReason::EmptyName : SkipReason::DuplicateName;
        if (sameName != byName_.end()) {
            // Takes the holder's own stored spelling. Without a match otherCode stays unset, which
            // SkipDetail reads as an unknown holder.
            p.otherCode = sameName->second;
            p.otherName = platform::Utf16ToUtf8(sameName->first);
        }
    }
    skipped_.push_back(std::move(p));
    // The reference lasts only until the next refusal is added, which may reallocate the vector,
    // or until Clear.
    return skipped_.back();
}

const SkippedPlayer& SkippedPlayerList::NameTooLong(int64_t code, const FieldValue& name, size_t fieldUnits) {
    SkippedPlayer p;
    p.code = code;
    // Reads the name as text directly, without NameKey, so the caller must pass a text value.
    p.name = platform::Utf16ToUtf8(name.AsText());
    p.reason = SkipReason::NameTooLong;
    p.nameUnits = name.AsText().size();
    p.fieldUnits = fieldUnits;
    skipped_.push_back(std::move(p));
    return skipped_.back();
}

// Forgets the copied players too, so later collisions can't be traced to them.
void SkippedPlayerList::Clear() {
    byCode_.clear();
    byName_.clear();
    skipped_.clear();
}

const char* SkipReasonText(SkipReason reason) {
    switch (reason) {
        case SkipReason::DuplicateCode: return texts::kSkipDuplicateCode;
        case SkipReason::DuplicateName: return texts::kSkipDuplicateName;
        case SkipReason::EmptyName: return texts::kSkipEmptyName;
        case SkipReason::OutOfRange: return texts::kSkipOutOfRange;
        case SkipReason::NameTooLong: return texts::kSkipNameTooLong;
    }
    return texts::kSkipOutOfRange;
}

std::string SkipDetail(const SkippedPlayer& p) {
    const bool known = p.otherCode.has_value();
    switch (p.reason) {
        case SkipReason::DuplicateCode:
            return known ? texts::kSkipCodeBefore + std::to_string(p.code) + texts::kSkipCodeHeldBy +
                               Guillemets(p.otherName)
                         : texts::kSkipCodeUnknown;
        case SkipReason::DuplicateName:
            return known ? texts::kSkipNameHeldBy + std::to_string(*p.otherCode) : texts::kSkipNameUnknown;
        case SkipReason::EmptyName:
            return known ? texts::kSkipEmptyHeldBy + std::to_string(*p.otherCode) : texts::kSkipEmptyUnknown;
        case SkipReason::OutOfRange:
            // Code 70000 exceeds 65535 and gets the code-range text; code 17 fits, so another
            // value must be the cause.
            return p.code < 0 || p.code > kLargestCode ? texts::kSkipCodeRange + std::to_string(kLargestCode)
                                                       : texts::kSkipValueRange;
        case SkipReason::NameTooLong: return texts::SkipNameLength(p.nameUnits, p.fieldUnits);
    }
    return {};
}

std::string SkippedPlayerLine(const SkippedPlayer& p) {
    return std::to_string(p.code) + " " + p.name + ": " + SkipReasonText(p.reason) + " (" + SkipDetail(p) + ")";
}

std::string SkippedPlayersCsv(const std::vector<SkippedPlayer>& players) {
    std::vector<CsvRecord> records;
    records.reserve(players.size());
    for (const SkippedPlayer& p : players) {
        std::optional<std::string> otherCode, otherName;
        // Both columns are set together, so a holder with an empty name still differs from no
        // holder.
        if (p.otherCode) {
            otherCode = std::to_string(*p.otherCode);
            otherName = p.otherName;
        }
        records.push_back({std::to_string(p.code), p.name, std::string(SkipReasonText(p.reason)), otherCode, otherName});
    }
    return CsvList({texts::kSkippedCsvCode, texts::kSkippedCsvName, texts::kSkippedCsvReason,
                    texts::kSkippedCsvOtherCode, texts::kSkippedCsvOtherName},
                   records);
}

void WriteSkippedPlayersCsv(const std::string& path, const std::vector<SkippedPlayer>& players) {
    WriteListFile(path, SkippedPlayersCsv(players), texts::kSkippedCsvCannotWrite);
}

}  // namespace baselift
