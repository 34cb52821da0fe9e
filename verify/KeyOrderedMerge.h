#pragma once
// The walk that pairs the records of two tables by key without holding
// either table: both cursors deliver their records in ascending key order
// (null first, then integers ascending), and the merge steps the cursor whose
// key is smaller, or both when the keys are equal.
//
// Records that share a key (games may share a nomer, and the two files may
// keep them in different orders) form a run on each side. Whether a run has
// more than one record shows only once both cursors have moved past its
// first: so the first records of the two runs are compared where they stand
// and kept (MergeVisitor::ComparePair), and only when either side goes on
// with the same key are the runs gathered whole and paired by their content
// (RecordPairing.h). Only a run is ever held, never a table.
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
    // Runs a step of the cursor; running out of memory names the record.
    template <typename Step>
    void NamingOutOfMemory(const Step& step);

    RecordCursor& cursor_;
    std::string keyField_;
    std::string where_;
    RecordKey key_;
    int64_t read_ = 0;
};

// What the merge asks of its caller, in key order.
class MergeVisitor {
public:
    virtual ~MergeVisitor() = default;
    // The record a walk stands on has no record of its key on the other side.
    virtual void Unpaired(bool inFirst, const RecordKey& key) = 0;
    // Both walks stand on the first record of a run of `key`: compare them,
    // and keep the outcome and what a pairing by content needs of both.
    virtual void ComparePair(const RecordKey& key) = 0;
    // Neither run has another record: the pair ComparePair kept stands.
    virtual void PairStands() = 0;
    // The runs are longer: the record a walk stands on joins its run.
    virtual void Gather(bool inFirst, const RecordKey& key) = 0;
    // Both runs are gathered (the pair ComparePair kept opened them):
    // pair them by content and report.
    virtual void RunsGathered() = 0;
    // Called after every record read; may raise to stop the merge.
    virtual void Stepped() {}
};

void MergeByKey(KeyedWalk& first, KeyedWalk& second, MergeVisitor& visitor);

}  // namespace baselift::verify
