/*
 * Builds a small indexed table in a temporary database file and drives it through the record
 * manager and the index manager together. A Row is turned into a memory record, placed in an
 * IndexCursor and handed to both managers, then the session's pages are committed. The cursor
 * carries the new image, the old image and the record id between these steps, so their order
 * matters: the checks come first, and index entries are removed while the old record is still
 * stored. Walk and RowOf lead the other way, from an index to ids and from a record to values.
 */
#pragma once
// Fixtures of the record index and index manager tests: a table of a 16-bit
// code, a 150-character wide name and a memo on a 4056-byte-page database
// file, with the table-level steps of a post (uniqueness test, record
// change, index maintenance, commit) done the way the table data operations
// do them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/NEVErrorExpect.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/IndexManager.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordManager.h"
#include "tests/TempDir.h"

namespace index_test {

inline constexpr int32_t kSession = 0;
inline constexpr int32_t kTableID = 39;
// The three positions follow the order in which the IndexedTable constructor adds the field
// definitions; changing one means changing the other.
inline constexpr int32_t kCode = 0;
inline constexpr int32_t kName = 1;
inline constexpr int32_t kMemo = 2;

// A value of the test table; nullopt-like flags mark nulls.
struct Row {
    bool CodeNull = false;
    uint16_t Code = 0;
    bool NameNull = false;
    std::u16string Name;
};

inline Row Named(const std::u16string& name, uint16_t code = 0) {
    Row row;
    row.Code = code;
    row.Name = name;
    return row;
}

// For an update, Edit holds the record as stored and Current the record to be stored. An insert
// fills only Current, and a delete sets only ID and leaves both buffers zeroed.
class IndexCursor : public TNEVIndexCursor {
public:
    explicit IndexCursor(int32_t recordSize, int32_t sessionID = kSession)
        : FSession(sessionID), Current(size_t(recordSize)), Edit(size_t(recordSize)) {}
    int32_t SessionID() const override { return FSession; }
    uint8_t* CurrentRecordBuffer() override { return Current.data(); }
    uint8_t* EditRecordBuffer() override { return Edit.data(); }
    TNEVPageItemID CurrentRecordID() const override { return ID; }

    int32_t FSession;
    std::vector<uint8_t> Current, Edit;
    // No record has been stored yet; Insert lets AddRecord write the real id here before the index
    // entries are made.
    TNEVPageItemID ID{-1, 0};
};

class IndexedTable : public TNEVIndexTableData {
public:
    IndexedTable() {
        FPath = FDir.File("names.bbp");
        Pages.CreateAndOpenDatabase(FPath, {}, 4056, 8);
        TNEVFieldDefs& defs = Fields.FieldDefs();
        defs.AddCreated().SetFieldDefDataType(aftWord, 0);
        defs.AddCreated().SetFieldDefDataType(aftWideChar, 150);
        defs.AddCreated().SetFieldDefDataType(aftMemo, 0);
        defs.GetFieldDef(kCode).SetName("code");
        defs.GetFieldDef(kName).SetName("name");
        defs.GetFieldDef(kMemo).SetName("memo");
        // Offsets have to be computed once all three columns are defined, because the record sizes
        // passed to Init below and the offsets used by Record and RowOf depend on them.
        Fields.RecalcFieldOffsets();
        Fields.InitLastAutoIncValues();
        Records = std::make_unique<TNEVDiskRecordManager>(Pages, nullptr, nullptr, Fields, kTableID);
        Records->Init(defs.GetMemoryRecordBufferSize(), defs.GetDiskRecordBufferSize(), defs.GetCount());
        Records->CreateRecordPageIndex();
        // The index manager gets this table as its data source and reaches the records through
        // RecordManager(), so Records is set up first.
        Indexes = std::make_unique<TNEVBaseIndexManager>(*this, Pages);
        // The record page index was created without naming a session, and its pages are committed
        // under the system session rather than kSession.
        Pages.ApplyChanges(kNEVSystemSessionID);
    }
    // The index manager goes first, while the table it was given and the managers behind it still
    // exist.
    ~IndexedTable() override { Indexes.reset(); }

    TNEVBaseRecordManager& RecordManager() override { return *Records; }
    const TNEVFieldDefs& FieldDefs() const override { return Fields.FieldDefs(); }
    // The counter starts at 100 and is raised before use, so the first object gets id 101.
    int32_t GetNewObjectId() override { return ++FLastObjectID; }

    int32_t RecordSize() const { return Fields.FieldDefs().GetMemoryRecordBufferSize(); }

    // An index on one column, created empty (or filled from the records).
    int32_t AddIndex(const std::string& name, const std::string& field, bool unique, bool fill = false,
                     bool descending = false, bool caseInsensitive = false) {
        TNEVIndexDef def;
        def.SetName(name);
        def.AddColumn(field, descending, caseInsensitive);
        def.SetUnique(unique);
        IndexCursor cursor(RecordSize());
        const int32_t id = Indexes->CreateIndex(fill ? &cursor : nullptr, def);
        // The commit has to name the session that did the work: filling runs under the cursor's
        // session, kSession, while creating an empty index belongs to the system session.
        Pages.ApplyChanges(fill ? kSession : kNEVSystemSessionID);
        return id;
    }

    std::vector<uint8_t> Record(const Row& row) const {
        std::vector<uint8_t> record(static_cast<size_t>(RecordSize()), 0);
        Fields.InitRecordBuffer(record.data());
        const TNEVFieldDefs& defs = Fields.FieldDefs();
        if (!row.CodeNull) {
            NEVSetFieldNull(record.data(), kCode, false);
            std::memcpy(&record[size_t(defs.GetFieldDef(kCode).MemoryOffset())], &row.Code, 2);
        }
        if (!row.NameNull) {
            NEVSetFieldNull(record.data(), kName, false);
            // Longer names are cut to the 150 characters of the column, so the copy is at most 300
            // bytes and can't run into the next field.
            const size_t n = std::min<size_t>(row.Name.size(), 150);
            std::memcpy(&record[size_t(defs.GetFieldDef(kName).MemoryOffset())], row.Name.data(), n * 2);
        }
        return record;
    }
    // The value bytes are copied even when a null flag is set, so callers should look at the flag
    // before the value.
    Row RowOf(const std::vector<uint8_t>& record) const {
        const TNEVFieldDefs& defs = Fields.FieldDefs();
        Row row;
        row.CodeNull = NEVIsFieldNull(record.data(), kCode);
        std::memcpy(&row.Code, &record[size_t(defs.GetFieldDef(kCode).MemoryOffset())], 2);
        row.NameNull = NEVIsFieldNull(record.data(), kName);
        std::u16string chars(150, u'\0');
        std::memcpy(chars.data(), &record[size_t(defs.GetFieldDef(kName).MemoryOffset())], 300);
        // A shorter name ends at its first zero character. A name of exactly 150 has none; find
        // then returns npos and substr keeps all 150.
        row.Name = chars.substr(0, chars.find(u'\0'));
        return row;
    }

    // The unique indexes' verdict, then the record and every index entry.
    // Returns false (nothing stored) when a unique index refuses the row.
    bool Insert(const Row& row, TNEVPageItemID* idOut = nullptr) {
        IndexCursor cursor(RecordSize());
        cursor.Current = Record(row);
        // Every index is asked before anything is written, so a refusal by the last one leaves no
        // record or entry to undo.
        for (int32_t i = 0; i < Indexes->IndexDefs().GetCount(); ++i) {
            TNEVIndex& index = Indexes->OpenIndex(Indexes->IndexDefs().GetIndexDef(i).ObjectID());
            if (!index.CanInsertRecord(kSession, cursor.Current.data())) return false;
        }
        // The record goes in before its index entries because AddRecord supplies cursor.ID, which
        // the entries must point to.
        EXPECT_NO_THROW(Records->AddRecord(kSession, cursor.Current.data(), cursor.ID));
        Indexes->InsertRecord(cursor);
        Pages.ApplyChanges(kSession);
        if (idOut) *idOut = cursor.ID;
        return true;
    }
    // A record stored without touching the indexes, as another connection
    // would store it (the indexes of this manager are then out of date).
    TNEVPageItemID InsertBehindIndexes(const Row& row) {
        TNEVPageItemID id{};
        const auto record = Record(row);
        EXPECT_NO_THROW(Records->AddRecord(kSession, record.data(), id));
        Pages.ApplyChanges(kSession);
        return id;
    }
    bool Update(const TNEVPageItemID& id, const Row& row) {
        IndexCursor cursor(RecordSize());
        cursor.ID = id;
        // The old image must be read before the record is overwritten; both the uniqueness check
        // and the index update compare it with the new one.
        EXPECT_TRUE(Read(id, cursor.Edit));
        cursor.Current = Record(row);
        for (int32_t i = 0; i < Indexes->IndexDefs().GetCount(); ++i) {
            TNEVIndex& index = Indexes->OpenIndex(Indexes->IndexDefs().GetIndexDef(i).ObjectID());
            if (!index.CanUpdateRecord(kSession, cursor.Edit.data(), cursor.Current.data())) return false;
        }
        // The index manager is called twice around the record change: with true while the old
        // record is still stored, and with false once the new one has replaced it.
        Indexes->UpdateRecord(cursor, true);
        EXPECT_TRUE(Records->UpdateRecord(kSession, cursor.Current.data(), id));
        Indexes->UpdateRecord(cursor, false);
        Pages.ApplyChanges(kSession);
        return true;
    }
    void Delete(const TNEVPageItemID& id) {
        IndexCursor cursor(RecordSize());
        cursor.ID = id;
        // Entries are removed while the record can still be read by its id, which is all this
        // cursor supplies.
        Indexes->DeleteRecord(cursor);
        EXPECT_TRUE(Records->DeleteRecord(kSession, id));
        Pages.ApplyChanges(kSession);
    }
    bool Read(const TNEVPageItemID& id, std::vector<uint8_t>& record) {
        record.resize(size_t(RecordSize()));
        return ReadRecordForKey(kSession, id, record.data());
    }

    // Every record in the index's order, walked through the index manager
    // from before the first (forward) or after the last (backward).
    std::vector<TNEVPageItemID> Walk(int32_t indexID, bool forward = true) {
        std::vector<TNEVPageItemID> ids;
        std::vector<uint8_t> buffer(static_cast<size_t>(RecordSize()), 0);
        TNEVIndexPositionCache cache;
        TNEVNavigationInfo info;
        info.IndexID = indexID;
        info.RecordBuffer = buffer.data();
        // The position flag is set only once, before the loop. After that, info and cache carry
        // the position from one call to the next, so both must live as long as the walk.
        info.GetRecordMode = forward ? grmNext : grmPrior;
        (forward ? info.FirstPosition : info.LastPosition) = true;
        for (;;) {
            Indexes->GetRecordBuffer(kSession, info, Records->TableState(), &cache);
            // Any result other than grrOK stops the loop, so an error shows up as a short list,
            // not as a failure here.
            if (info.GetRecordResult != grrOK) break;
            ids.push_back(info.RecordID);
        }
        return ids;
    }
    TNEVBTreeRecordIndex& Index(int32_t indexID) {
        // The cast is unchecked and holds only while the index behind the id really is a
        // TNEVBTreeRecordIndex.
        return static_cast<TNEVBTreeRecordIndex&>(Indexes->OpenIndex(indexID));
    }

    // Members are destroyed in reverse order, so the directory outlives the page manager whose
    // file lies in it, and Pages and Fields outlive the record manager built on them.
    testing_support::TempDir FDir;
    std::string FPath;
    TNEVDiskPageManager Pages;
    TNEVBaseFieldManager Fields;
    std::unique_ptr<TNEVDiskRecordManager> Records;
    std::unique_ptr<TNEVBaseIndexManager> Indexes;
    int32_t FLastObjectID = 100;
};

inline bool SameID(const TNEVPageItemID& a, const TNEVPageItemID& b) {
    return a.PageNo == b.PageNo && a.PageItemNo == b.PageItemNo;
}
// Physical order: the page decides first, then the slot, so {3, 9} comes before {4, 0}.
inline bool IDLess(const TNEVPageItemID& a, const TNEVPageItemID& b) {
    return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.PageItemNo < b.PageItemNo;
}

// 150 characters: a shared 10-character head, then the tail.
inline std::u16string LongName(const std::u16string& tail) {
    // Names built here first differ at character 10 and fill the column without a terminator. A
    // tail of more than 140 characters gives a longer string, which Record cuts back to 150.
    std::u16string name = u"Kasparov, ";
    name += tail;
    while (name.size() < 150) name += u'.';
    return name;
}

}  // namespace index_test
