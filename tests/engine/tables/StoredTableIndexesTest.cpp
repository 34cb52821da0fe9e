// A games table with BLOBs and indexes kept on a database file by the
// record, BLOB and index managers, changed at random against a model, then
// read back through the stored-table tools: physical order, every index
// order, every BLOB value, and the structural check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "engine/foundation/NEVMemoryStream.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TableListFile.h"
#include "engine/storage/TransactedFile.h"
#include "engine/tables/BlobSmallPage.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/IndexManager.h"
#include "engine/tables/StoredTableIndexes.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/StoredTable.h"
#include "engine/tables/TableFiles.h"
#include "engine/tables/TableMetadata.h"
#include "tests/TempDir.h"

namespace {

// Builds a table with two indexes and two BLOB fields on a new database file, runs 16000 random
// inserts, updates and deletes on it, and mirrors each in an in-memory map. GamesTable owns the
// field, record, BLOB and index managers and calls them in a fixed order for each operation;
// Cursor carries the record buffers and the id to the index manager. The file is then reopened by
// a second page manager and compared with the map in physical and index order. Last, the stored
// data is damaged in an uncommitted session, and the structural check has to report it.
constexpr int32_t kSys = kNEVSystemSessionID;
constexpr int32_t kSession = 0;
constexpr int32_t kTableID = 1;
// Positions in the field list of the GamesTable constructor. Both lists must keep the same order,
// since field definitions and null flags are addressed by these numbers.
enum : int32_t { fNomer = 0, fWName = 1, fPos = 2, fKom = 3, fData = 4 };

// One row of the model. An empty Pos also stands for a null field: the read-back expects the null
// flag exactly when Pos is empty.
struct Game {
    uint32_t Nomer = 0;
    uint16_t WName = 0;
    std::vector<uint8_t> Pos, Kom;
    uint32_t Data = 0;
};

// Hands the index manager one record. For an update, Edit holds the row as stored and Current the
// row as it will be; inserts and deletes fill Current alone. ID stays at page -1 until a record id
// is known.
class Cursor : public TNEVIndexCursor {
public:
    int32_t SessionID() const override { return kSession; }
    uint8_t* CurrentRecordBuffer() override { return Current.data(); }
    uint8_t* EditRecordBuffer() override { return Edit.data(); }
    TNEVPageItemID CurrentRecordID() const override { return ID; }
    std::vector<uint8_t> Current, Edit;
    TNEVPageItemID ID{-1, 0};
};

// The table-level steps of inserts, updates and deletes, in the order the
// table data operations take them.
class GamesTable : public TNEVIndexTableData {
public:
    // The order matters: field offsets are computed before the record sizes are read from them,
    // and the metadata is saved only after the page indexes and both table indexes exist, because
    // it stores their roots and definitions.
    explicit GamesTable(TNEVDiskPageManager& pm)
        : FPM(pm), FMetadataFile(&pm, ptTableMetaData), FMostUpdatedFile(&pm, ptTableMostUpdated) {
        TNEVFieldDefs& defs = FFields.FieldDefs();
        const std::pair<const char*, TNEVAdvancedFieldType> fields[] = {
            {"nomer", aftCardinal}, {"w_name", aftWord}, {"Pos_mas", aftBlob}, {"kom_name", aftMemo}, {"data", aftCardinal}};
        int32_t objectID = 1;
        for (const auto& [name, type] : fields) {
            TNEVFieldDef& f = defs.AddCreated();
            f.SetName(name);
            f.SetFieldDefDataType(type, 0);
            // The counter is raised before use, so the five fields get ids 2 to 6. Ids handed out
            // later start at 11, clear of these.
            f.SetObjectID(++objectID);
        }
        // Only kom_name is given compression here, so the same random run stores one BLOB field
        // with it and one without.
        defs.GetFieldDef(fKom).SetBLOBCompression(acaZLIB, 1, 8192);
        FFields.RecalcFieldOffsets();
        FFields.InitLastAutoIncValues();
        FMetadataFile.CreateFile(kSys);
        FMostUpdatedFile.CreateFile(kSys);
        FRecords = std::make_unique<TNEVDiskRecordManager>(pm, nullptr, &FMostUpdatedFile, FFields, kTableID);
        FRecords->Init(defs.GetMemoryRecordBufferSize(), defs.GetDiskRecordBufferSize(), defs.GetCount());
        FRecords->CreateRecordPageIndex();
        FBlobs = std::make_unique<TNEVDiskBlobManager>(pm, *FRecords, FFields);
        FBlobs->CreateBlobPageIndex();
        FIndexes = std::make_unique<TNEVBaseIndexManager>(*this, pm);
        // Values of nomer are kept unique by the test, while w_name has at most 300 values for
        // thousands of rows, so the second index has to order many equal keys. The table is still
        // empty here; index entries come from the later inserts and updates.
        for (const auto& [name, field] : {std::pair{"IndexNomer", "nomer"}, {"IndexWName", "w_name"}}) {
            TNEVIndexDef def;
            def.SetName(name);
            def.AddColumn(field);
            FIndexes->CreateIndex(nullptr, def);
        }
        TNEVTableMetadata metadata;
        metadata.FieldDefs().Assign(defs);
        metadata.IndexDefs().Assign(FIndexes->IndexDefs());
        metadata.SetRecordPageIndexRoot(FRecords->RecordPageIndex().RootPageNo());
        metadata.SetBlobPageIndexRoot(FBlobs->BlobPageIndex().RootPageNo());
        TNEVMemoryStream stream;
        metadata.SaveToStream(stream);
        NEVWriteMetadataFile(FMetadataFile, kSys, stream);
        NEVWriteMostUpdatedFile(FMostUpdatedFile, kSys, FFields, *FRecords);
        pm.ApplyChanges(kSys);
    }
    ~GamesTable() override {
        // No operation may leave a BLOB in the manager's cache. The index manager is then dropped
        // first, as it was given this object and reaches the record manager through it.
        EXPECT_EQ(FBlobs->BlobCacheCount(), 0u);
        FIndexes.reset();
    }

    TNEVBaseRecordManager& RecordManager() override { return *FRecords; }
    const TNEVFieldDefs& FieldDefs() const override { return FFields.FieldDefs(); }
    int32_t GetNewObjectId() override { return ++FLastObjectID; }

    TNEVTableListEntry Entry() const {
        TNEVTableListEntry entry;
        entry.TableName = "BParty";
        entry.TableID = kTableID;
        entry.MetaDataFilePageNo = FMetadataFile.StartPageNo();
        entry.MostUpdatedFilePageNo = FMostUpdatedFile.StartPageNo();
        return entry;
    }

    // BLOBs are written first because the record buffer carries references to them, and AddRecord
    // must store the final references. The indexes come last, since AddRecord is what fills in
    // c.ID, the id their entries name.
    TNEVPageItemID Insert(const Game& g) {
        Cursor c;
        c.Current = NewRecord();
        SetFixed(c.Current, g);
        SetBlob(c.Current, fPos, g.Pos, true);
        SetBlob(c.Current, fKom, g.Kom, true);
        FBlobs->WriteBlobs(kSession, c.Current.data());
        EXPECT_NO_THROW(FRecords->AddRecord(kSession, c.Current.data(), c.ID));
        FIndexes->InsertRecord(c);
        return c.ID;
    }
    // Changes the fixed fields; a BLOB is written only when `touch` says so.
    void Update(const TNEVPageItemID& id, const Game& g, bool touchPos, bool touchKom) {
        // The stored row is read into Edit and copied to Current before the new values go in. A
        // BLOB that is not touched therefore keeps its old reference, taken over with the copy.
        Cursor c;
        c.ID = id;
        c.Edit = NewRecord();
        TNEVNavigationInfo info;
        info.GetRecordMode = grmCurrent;
        info.RecordID = id;
        info.RecordBuffer = c.Edit.data();
        FRecords->GetRecordBuffer(kSession, info);
        ASSERT_EQ(info.GetRecordResult, grrOK);
        c.Current = c.Edit;
        SetFixed(c.Current, g);
        if (touchPos) SetBlob(c.Current, fPos, g.Pos, false);
        if (touchKom) SetBlob(c.Current, fKom, g.Kom, false);
        FBlobs->WriteBlobs(kSession, c.Current.data());
        // The index manager is called on both sides of the record write, with true before it and
        // false after it. The two calls belong together and need the same cursor, with the old row
        // in Edit and the new one in Current.
        FIndexes->UpdateRecord(c, true);
        EXPECT_TRUE(FRecords->UpdateRecord(kSession, c.Current.data(), id));
        FIndexes->UpdateRecord(c, false);
    }
    void Delete(const TNEVPageItemID& id) {
        Cursor c;
        c.ID = id;
        // Current starts as a blank record, and the index manager gets it before the BLOB manager
        // does. What the index call leaves in the buffer decides which BLOBs DeleteBlobs sees, so
        // the two calls must not be swapped. The record itself goes last, while the id still names
        // it.
        c.Current = NewRecord();
        FIndexes->DeleteRecord(c);
        FBlobs->DeleteBlobs(kSession, c.Current.data());
        EXPECT_TRUE(FRecords->DeleteRecord(kSession, id));
    }
    void Commit() {
        // Written before ApplyChanges, in the same session, so that the most-updated file is
        // committed together with the record changes it describes.
        NEVWriteMostUpdatedFile(FMostUpdatedFile, kSession, FFields, *FRecords);
        FPM.ApplyChanges(kSession);
    }

    std::vector<uint8_t> NewRecord() const {
        std::vector<uint8_t> r(static_cast<size_t>(FFields.FieldDefs().GetMemoryRecordBufferSize()), 0);
        FFields.InitRecordBuffer(r.data());
        return r;
    }
    void SetFixed(std::vector<uint8_t>& r, const Game& g) const {
        const TNEVFieldDefs& defs = FFields.FieldDefs();
        // Clears the null flag along with copying the value; without that the field would still
        // count as null. The size passed must match the field type: 4 bytes for a cardinal, 2 for
        // a word.
        auto put = [&](int32_t field, const void* value, size_t size) {
            NEVSetFieldNull(r.data(), field, false);
            std::memcpy(&r[size_t(defs.GetFieldDef(field).MemoryOffset())], value, size);
        };
        put(fNomer, &g.Nomer, 4);
        put(fWName, &g.WName, 2);
        put(fData, &g.Data, 4);
    }
    void SetBlob(std::vector<uint8_t>& r, int32_t field, const std::vector<uint8_t>& value, bool insert) {
        auto stream = FBlobs->CreateBlobStream(kSession, r.data(), field, true, insert);
        stream->SetSize(0);  // a value set, even to nothing
        // An empty vector may have a null data pointer, so nothing is written for it; the SetSize
        // call above has already set the empty value. The stream's content reaches the record only
        // through the copy below.
        if (!value.empty()) stream->WriteBufferExact(value.data(), int64_t(value.size()), 1);
        FBlobs->CopyBlobFromStreamToRecordBuffer(r.data(), field, *stream);
    }

    TNEVDiskPageManager& FPM;
    TNEVBaseFieldManager FFields;
    TNEVInternalDBTransactedAccessFile FMetadataFile, FMostUpdatedFile;
    std::unique_ptr<TNEVDiskRecordManager> FRecords;
    std::unique_ptr<TNEVDiskBlobManager> FBlobs;
    std::unique_ptr<TNEVBaseIndexManager> FIndexes;
    int32_t FLastObjectID = 10;
};

std::vector<uint8_t> RandomBlob(std::mt19937& gen, bool text) {
    // Mostly small values, some around the small/large edge, a few up to 200 KB.
    const unsigned pick = gen() % 100;
    size_t size;
    // Out of 100 draws, about 15 give an empty value, 65 give 0 to 599 bytes, 19 give 3900 to 4099
    // bytes, a range that spans the page size of 4056, and 1 gives up to 200000 bytes.
    if (pick < 15) size = 0;
    else if (pick < 80) size = gen() % 600;
    else if (pick < 99) size = 3900 + gen() % 200;
    else size = gen() % 200001;
    std::vector<uint8_t> v(size);
    const uint32_t seed = gen();
    // Text repeats every 23 bytes and so compresses well: with seed 0 it runs a, h, o, v, f. The
    // other kind is random bytes, which hardly compress.
    for (size_t i = 0; i < size; ++i) v[i] = text ? uint8_t('a' + (i * 7 + seed) % 23) : uint8_t(gen());
    return v;
}

// Has to match the wording of the check's findings letter for letter, as the test searches them
// for this text: page 12, item 3 gives "record (12, 3)".
std::string RecordText(const TNEVPageItemID& id) {
    return "record (" + std::to_string(id.PageNo) + ", " + std::to_string(id.PageItemNo) + ")";
}

// Copies the bytes instead of casting the pointer, because a field's offset need not be a multiple
// of four.
uint32_t U32(const std::vector<uint8_t>& r, int32_t offset) {
    uint32_t v;
    std::memcpy(&v, &r[size_t(offset)], 4);
    return v;
}

}  // namespace

TEST(StoredTableIndexes, RandomChangesReadBackAndCheckClean) {
    testing_support::TempDir dir;
    const std::string path = dir.File("games.bbp");
    // Keyed by page, then item, so that iterating the map gives record-id order, the order the
    // physical walk is compared with.
    std::map<std::pair<int32_t, uint16_t>, Game> model;
    TNEVTableListEntry entry;
    // The seed is fixed and the values come from the raw generator by remainder, not from a
    // library distribution, so each run makes the same changes.
    std::mt19937 gen(2024);
    {
        TNEVDiskPageManager pm;
        pm.CreateAndOpenDatabase(path, {}, 4056, 8);
        GamesTable table(pm);
        entry = table.Entry();
        std::set<uint32_t> nomers;
        std::vector<TNEVPageItemID> ids;
        auto randomGame = [&] {
            Game g;
            // Draws again until the number is unused. During an update the row's old number is
            // still in the set, so an update always changes nomer and has to move its index entry.
            do g.Nomer = gen() % 1000000; while (nomers.count(g.Nomer));
            g.WName = uint16_t(gen() % 300);
            g.Data = gen();
            g.Pos = RandomBlob(gen, false);
            g.Kom = RandomBlob(gen, true);
            return g;
        };
        for (int step = 0; step < 16000; ++step) {
            const unsigned op = gen() % 100;
            // Roughly 80 in 100 steps insert, 10 update and 10 delete. With no rows left, the step
            // has to be an insert, which also keeps the remainders by ids.size() below from
            // dividing by zero.
            if (op < 80 || ids.empty()) {
                const Game g = randomGame();
                const TNEVPageItemID id = table.Insert(g);
                nomers.insert(g.Nomer);
                model[{id.PageNo, id.PageItemNo}] = g;
                ids.push_back(id);
            } else if (op < 90) {
                const TNEVPageItemID id = ids[gen() % ids.size()];
                Game& g = model[{id.PageNo, id.PageItemNo}];
                Game next = randomGame();
                const bool touchPos = gen() % 2, touchKom = gen() % 2;
                // randomGame always draws both BLOBs. One that is not to be written gets its old
                // value back here, so that the model still says what the table holds.
                if (!touchPos) next.Pos = g.Pos;
                if (!touchKom) next.Kom = g.Kom;
                table.Update(id, next, touchPos, touchKom);
                nomers.erase(g.Nomer);
                nomers.insert(next.Nomer);
                g = next;
            } else {
                const size_t i = gen() % ids.size();
                const TNEVPageItemID id = ids[i];
                table.Delete(id);
                nomers.erase(model[{id.PageNo, id.PageItemNo}].Nomer);
                model.erase({id.PageNo, id.PageItemNo});
                // Fills the gap with the last id instead of shifting the rest. The order of ids
                // does not matter, since they are picked at random.
                ids[i] = ids.back();
                ids.pop_back();
            }
            // Commits after steps 63, 127 and so on, 250 times in all, so changes are spread over
            // many transactions.
            if (step % 64 == 63) table.Commit();
        }
        table.Commit();
        pm.CloseDatabase();
    }
    // Guards against a run that tests too little: 16000 steps give about 12800 inserts less 1600
    // deletes, or some 11200 rows.
    ASSERT_GT(model.size(), 9000u);

    // A new page manager, so the data below is read from the file and not from pages the writer
    // still had in memory.
    TNEVDiskPageManager pm;
    TNEVOpenMode mode{};
    pm.OpenDatabase(path, {}, mode);
    ASSERT_FALSE(mode.RepairNeeded);
    TNEVStoredTable table(pm, entry);
    table.Open();
    EXPECT_EQ(table.RecordCount(), int64_t(model.size()));
    TNEVStoredTableIndexes indexes(pm, table);
    std::vector<std::string> findings;
    EXPECT_TRUE(indexes.Check(findings));
    for (const std::string& f : findings) ADD_FAILURE() << f;

    // Physical order: the records in record-id order, every field and value as stored.
    const TNEVFieldDefs& defs = table.FieldDefs();
    std::vector<uint8_t> record;
    TNEVPageItemID id{};
    auto expected = model.begin();
    size_t seen = 0;
    for (bool more = table.First(record, id); more; more = table.Next(record, id), ++expected, ++seen) {
        // Stops a walk that returns too many records before the iterator is used past the end; the
        // count after the loop catches one that returns too few.
        ASSERT_NE(expected, model.end());
        ASSERT_EQ(std::make_pair(id.PageNo, id.PageItemNo), expected->first);
        const Game& g = expected->second;
        ASSERT_EQ(U32(record, defs.GetFieldDef(fNomer).MemoryOffset()), g.Nomer);
        ASSERT_EQ(U32(record, defs.GetFieldDef(fData).MemoryOffset()), g.Data);
        ASSERT_EQ(NEVIsFieldNull(record.data(), fPos), g.Pos.empty());
        ASSERT_EQ(indexes.ReadBlobValue(record.data(), fPos), g.Pos) << seen;
        ASSERT_EQ(indexes.ReadBlobValue(record.data(), fKom), g.Kom) << seen;
    }
    EXPECT_EQ(seen, model.size());

    // Index orders: by nomer; by w_name, then record id.
    std::vector<std::pair<uint32_t, std::pair<int32_t, uint16_t>>> byNomer, byWName;
    for (const auto& [key, g] : model) {
        byNomer.push_back({g.Nomer, key});
        byWName.push_back({g.WName, key});
    }
    // Pairs compare by key first and record id second, so equal w_name values sort by page and
    // item: (7, (12, 5)) comes before (7, (13, 0)).
    std::sort(byNomer.begin(), byNomer.end());
    std::sort(byWName.begin(), byWName.end());
    for (const auto& [name, order] : {std::pair{"IndexNomer", &byNomer}, {"IndexWName", &byWName}}) {
        SCOPED_TRACE(name);
        const int32_t indexID = indexes.FindIndexByName(name);
        ASSERT_NE(indexID, -1);
        size_t n = 0;
        indexes.WalkIndex(indexID, [&](const TNEVPageItemID& recordID, const uint8_t*) {
            EXPECT_EQ(std::make_pair(recordID.PageNo, recordID.PageItemNo), (*order)[n].second) << n;
            return ++n < order->size() + 1;
        });
        EXPECT_EQ(n, order->size());
    }
    EXPECT_EQ(indexes.FindIndexByName("indexnomer"), indexes.FindIndexByName("IndexNomer"));
    EXPECT_EQ(indexes.FindIndexByName("IndexMissing"), -1);

    // Damage: an index entry removed, a small BLOB's item id changed. The
    // check names both.
    const auto victim = model.begin();
    const TNEVPageItemID victimID{victim->first.first, victim->first.second};
    // The walk above showed that the first record is the one model.begin() names, so id and
    // victimID are equal here.
    ASSERT_TRUE(table.First(record, id));
    Cursor c;
    c.Current = record;
    c.ID = id;
    // Removes the entry from IndexWName alone; the record and its IndexNomer entry stay.
    indexes.IndexManager().OpenIndex(indexes.FindIndexByName("IndexWName")).DeleteRecord(c);
    TNEVPageItemID smallRef{-1, 0};
    for (bool more = table.First(record, id); more && smallRef.PageNo == -1; more = table.Next(record, id)) {
        const TNEVPageItemID ref = NEVReadBlobReference(record.data() + defs.GetFieldDef(fPos).MemoryOffset());
        // Takes the first reference that is not null and not marked as a large BLOB, since only
        // small ones have an entry in a shared page. The loop overwrites record and id; the cursor
        // above has its own copies.
        if (!NEVIsFieldNull(record.data(), fPos) && ref.PageItemNo != kNEVLargeBlobItemNo) smallRef = ref;
    }
    ASSERT_NE(smallRef.PageNo, -1);
    {
        TNEVPageGuard page = pm.GetPageGuarded(kSession, smallRef.PageNo, false, ptTableBlob);
        TNEVSmallBlobPage view(page.get());
        const int32_t at = view.FindEntry(smallRef.PageItemNo);
        ASSERT_GE(at, 0);
        const int16_t bogus = 30000;
        // An entry begins with its two-byte item id. Once that is changed, the reference in the
        // record no longer finds it.
        std::memcpy(page->PageData() + at, &bogus, 2);
        page.MarkDirty();
    }
    // A record changed behind the indexes, another deleted behind them.
    auto second = std::next(model.begin());
    const TNEVPageItemID changedID{second->first.first, second->first.second};
    const auto third = std::next(second);
    const TNEVPageItemID goneID{third->first.first, third->first.second};
    {
        TNEVNavigationInfo info;
        info.GetRecordMode = grmCurrent;
        info.RecordID = changedID;
        record.assign(size_t(defs.GetMemoryRecordBufferSize()), 0);
        info.RecordBuffer = record.data();
        table.RecordManager().GetRecordBuffer(kSession, info);
        ASSERT_EQ(info.GetRecordResult, grrOK);
        // Random numbers stay below 1000000, so this one cannot equal the nomer of another row.
        const uint32_t otherNomer = 1000001;
        std::memcpy(&record[size_t(defs.GetFieldDef(fNomer).MemoryOffset())], &otherNomer, 4);
        ASSERT_TRUE(table.RecordManager().UpdateRecord(kSession, record.data(), changedID));
        // Both changes bypass the index manager, so IndexNomer keeps an entry with the old key and
        // one for a record that is gone.
        ASSERT_TRUE(table.RecordManager().DeleteRecord(kSession, goneID));
    }
    findings.clear();
    EXPECT_FALSE(indexes.Check(findings));
    // Both texts must be in the same finding; two findings with one each do not count.
    auto has = [&](const std::string& a, const std::string& b) {
        return std::any_of(findings.begin(), findings.end(), [&](const std::string& f) {
            return f.find(a) != std::string::npos && f.find(b) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("index 'IndexNomer': " + RecordText(changedID), "key differs"));
    EXPECT_TRUE(has("index 'IndexNomer': an entry names " + RecordText(goneID), "does not exist"));
    bool entries = false, missingEntry = false, blob = false;
    for (const std::string& f : findings) {
        // The model was not told of the deletion, so IndexNomer has model.size() entries for one
        // record fewer. IndexWName lost an entry as well as a record, so its counts agree and its
        // damage shows as a record without an entry.
        entries = entries || f.find("index 'IndexNomer': " + std::to_string(model.size()) + " entries for " +
                                    std::to_string(model.size() - 1) + " records") != std::string::npos;
        missingEntry = missingEntry || (f.find("record (" + std::to_string(victimID.PageNo)) != std::string::npos &&
                                        f.find("has no entry") != std::string::npos);
        blob = blob || (f.find("field 'Pos_mas'") != std::string::npos && f.find("Cannot find blob field") != std::string::npos);
    }
    EXPECT_TRUE(entries && missingEntry && blob) << ::testing::PrintToString(findings);
    // The damage was never committed, and it is dropped before the file is closed.
    pm.CancelChanges(kSession);
    pm.CloseDatabase();
}
