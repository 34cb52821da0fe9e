#pragma once
// The players a desktop destination refuses, gathered into one list that is
// shown once the job ends (a line each on the command line, one dialog in the
// window) and can be saved as CSV.
//
// The desktop players table holds each code and each name once (its two
// unique indexes) and a code of 16 bits. A refused player is told by why it
// was refused and, for a collision, by the player already copied that holds
// its code or its name: the list keeps every copied player's code and name
// for that, compared as the destination's name index compares them (the
// platform's collation, case-sensitive). A collision the destination finds
// that the list cannot match (a name cut by the destination's field length)
// is still reported, without the other player.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "job/FieldValue.h"
#include "platform/ErrorKind.h"

namespace baselift {

enum class SkipReason {
    DuplicateCode,  // another player already has its code
    DuplicateName,  // another player already has its name
    EmptyName,      // no name, and another player already has none
    OutOfRange,     // a value the destination's field cannot hold (a code beyond 16 bits)
    NameTooLong,    // a name longer than the destination's field (never cut)
};

struct SkippedPlayer {
    int64_t code = 0;
    std::string name;  // UTF-8, as read from the source
    SkipReason reason = SkipReason::DuplicateCode;
    // The player already copied that it collides with, when known.
    std::optional<int64_t> otherCode;
    std::string otherName;
    // NameTooLong: the name's length and the field's, in UTF-16 units.
    size_t nameUnits = 0, fieldUnits = 0;
};

class SkippedPlayerList {
public:
    // A player the destination took.
    void Copied(int64_t code, const FieldValue& name);
    // A player the destination refused with an error of `kind` (a rejection
    // or a value out of range): added to the list and returned.
    const SkippedPlayer& Refused(int64_t code, const FieldValue& name, platform::ErrorKind kind);
    // A player whose name is longer than the destination's field holds.
    const SkippedPlayer& NameTooLong(int64_t code, const FieldValue& name, size_t fieldUnits);

    const std::vector<SkippedPlayer>& Players() const { return skipped_; }
    void Clear();

private:
    struct CollatedLess {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };
    std::map<int64_t, std::u16string> byCode_;
    std::map<std::u16string, int64_t, CollatedLess> byName_;
    std::vector<SkippedPlayer> skipped_;
};

// The reason as the list's column shows it ("повторный код").
const char* SkipReasonText(SkipReason reason);
// What the player collides with, in words ("код 17 уже у игрока «Иванов»"),
// or why its value does not fit.
std::string SkipDetail(const SkippedPlayer& player);
// One line of the list: "17 Сидоров: повторный код: код 17 уже у игрока «Иванов»".
std::string SkippedPlayerLine(const SkippedPlayer& player);

// The list as CSV (RFC 4180: fields with a comma, a quote or a line break
// quoted, quotes doubled, records ended by CR LF), UTF-8 with a byte-order
// mark so that spreadsheet programs on Windows read the Cyrillic right. A
// header record first, then one record per player: code, name, reason, the
// other player's code and name (both empty when there is none; an empty
// name is written as "").
std::string SkippedPlayersCsv(const std::vector<SkippedPlayer>& players);
// Writes that CSV to the file `path` (a file there is replaced, a link
// there refused) and flushes it; a failure raises a KindedError naming the
// file with the system's reason, and removes what was written.
void WriteSkippedPlayersCsv(const std::string& path, const std::vector<SkippedPlayer>& players);

}  // namespace baselift
