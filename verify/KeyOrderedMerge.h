#pragma once
// The walk that pairs the records of two tables by key without holding
// either table: both cursors deliver their records in ascending key order
// (null first, then integers ascending), and the merge steps the cursor whose
// key is smaller, or both when the keys are equal. Records that share a key
// (games may share a nomer) are paired in the order each side delivers
// them; the extra ones of the longer run are unpaired.
//
// A cursor whose keys go down is an error, never a silent mismatch: the
// merge would otherwise report records as missing that are only misplaced.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "job/RecordCursor.h"

namespace baselift::verify {

// A record's key within its table: the key value (null when the field is
// null) and its occurrence, 1 for the first record with that value.
struct RecordKey {
    std::optional<int64_t> value;
    int64_t occurrence = 1;

    // "17", "null", or "17 #2" for the second record with key 17.
    std::string ToString() const;
};

// One side of the merge: a cursor in key order and the name of its key field.
class KeyedWalk {
public:
    // `where` names the file and table in errors ("'games.bbp', table BParty").
    KeyedWalk(RecordCursor& cursor, std::string keyField, std::string where);

    void Start();
    bool AtEnd() const { return cursor_.Eof(); }
    const RecordKey& Key() const { return key_; }
    void Advance();
    RecordCursor& Cursor() { return cursor_; }
    int64_t RecordsRead() const { return read_; }

private:
    void ReadKey();

    RecordCursor& cursor_;
    std::string keyField_;
    std::string where_;
    RecordKey key_;
    int64_t read_ = 0;
};

enum class MergeStep { Both, OnlyFirst, OnlySecond };

// Calls `step` once for every pair and every unpaired record, in key order;
// both cursors stand on the record(s) the step names.
void MergeByKey(KeyedWalk& first, KeyedWalk& second,
                const std::function<void(MergeStep, const RecordKey&)>& step);

}  // namespace baselift::verify
