// The index manager of a table: creating and dropping indexes, keeping every
// index in step with the records, temporary indexes.
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "engine/foundation/NEVMemoryStream.h"
#include "engine/indexes/TemporaryPageManager.h"
#include "tests/engine/tables/RecordIndexTestSupport.h"

using namespace index_test;

namespace {

// Rows are put into an IndexedTable, indexes are created or changed through its index manager, and
// the trees are then walked to see which records they hold and in what order. Make builds a row
// from a code and a name, and CodesInOrder turns a walk into a list of codes, so an expected order
// can be written as plain numbers. Tests that call the manager directly to empty, drop or build
// trees commit with ApplyChanges before they look at the result. The random test keeps a model of
// the records beside the table and compares whole walks with it.
Row Make(uint16_t code, const std::u16string& name) {
    Row row;
    row.Code = code;
    row.Name = name;
    return row;
}

std::vector<uint16_t> CodesInOrder(IndexedTable& t, int32_t indexID) {
    std::vector<uint16_t> codes;
    std::vector<uint8_t> record;
    // A walk yields record ids, so the record behind each id is read to get its code. This also
    // checks that an index entry leads to a readable record, whichever field the index is on.
    for (const TNEVPageItemID& id : t.Walk(indexID)) {
        EXPECT_TRUE(t.Read(id, record));
        codes.push_back(t.RowOf(record).Code);
    }
    return codes;
}

}  // namespace

TEST(IndexManager, CreateIndexFillsFromTheRecords) {
    IndexedTable t;
    // The rows are stored out of order before an index exists, so the creation itself must collect
    // and sort them.
    for (uint16_t c : {5, 3, 9, 1}) ASSERT_TRUE(t.Insert(Make(c, u"n")));
    const int32_t id = t.AddIndex("IndexCode", "code", true, true);
    EXPECT_EQ(id, 101);  // the table's next object id
    EXPECT_EQ(CodesInOrder(t, id), (std::vector<uint16_t>{1, 3, 5, 9}));
    const TNEVIndexDef& def = t.Indexes->IndexDefs().GetIndexDef(0);
    // -1 stands for an index without a root page, so the stored definition must have received a
    // real one.
    EXPECT_NE(def.RootPageNo(), -1);
    EXPECT_EQ(t.Indexes->OpenIndexCount(), 1u);

    // Opened again from its definition alone, the index reads the same tree.
    t.Indexes->CloseIndex(id);
    EXPECT_EQ(t.Indexes->FindOpenIndex(id), nullptr);
    EXPECT_EQ(CodesInOrder(t, id), (std::vector<uint16_t>{1, 3, 5, 9}));
    EXPECT_NEV_ERROR_CODE(t.Indexes->OpenIndex(999), 20018);
}

TEST(IndexManager, FailedCreateLeavesNoDefinition) {
    IndexedTable t;
    TNEVIndexDef missing;
    missing.SetName("IndexGhost");
    missing.AddColumn("ghost");
    // No cursor is needed, since creation fails on the column: an unknown field gives 20043 and
    // the memo field 20295.
    EXPECT_NEV_ERROR_CODE(t.Indexes->CreateIndex(nullptr, missing), 20043);
    TNEVIndexDef blob;
    blob.SetName("IndexMemo");
    blob.AddColumn("memo");
    EXPECT_NEV_ERROR_CODE(t.Indexes->CreateIndex(nullptr, blob), 20295);
    // Both failed attempts must have left neither a definition nor an open index behind, or a
    // later use would find an index without a tree.
    EXPECT_EQ(t.Indexes->IndexDefs().GetCount(), 0);
    EXPECT_EQ(t.Indexes->OpenIndexCount(), 0u);

    // A stored definition naming a field the table lacks fails when opened.
    TNEVIndexDefs defs;
    TNEVIndexDef& stored = defs.AddCreated();
    stored.SetName("IndexOld");
    stored.SetObjectID(50);
    stored.AddColumn("old_name");
    stored.SetRootPageNo(3);
    // Taking over definitions does not check their columns; the missing field shows up when the
    // index is opened.
    t.Indexes->CreateIndexDefs(defs);
    // Caught by hand because the message is checked along with the code: it has to name the
    // missing field.
    try {
        t.Indexes->OpenIndex(50);
        ADD_FAILURE() << "opened";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 20043);
        EXPECT_NE(std::string(e.what()).find("'old_name'"), std::string::npos) << e.what();
    }
}

TEST(IndexManager, EveryIndexFollowsInsertsUpdatesAndDeletes) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", true);
    const int32_t byName = t.AddIndex("IndexName", "name", false);
    TNEVPageItemID a, b, c;
    ASSERT_TRUE(t.Insert(Make(3, u"Carlsen"), &a));
    ASSERT_TRUE(t.Insert(Make(1, u"Anand"), &b));
    ASSERT_TRUE(t.Insert(Make(2, u"Botvinnik"), &c));
    // The table state of a definition counts the changes made to its index; three inserts give 3.
    const int32_t stateAfterInserts = t.Indexes->IndexDefs().GetIndexDef(0).TableState();
    EXPECT_EQ(stateAfterInserts, 3);
    // Moves the row from first to last in both orders: code 1 becomes 4 and Anand becomes
    // Zukertort. The names then run Botvinnik, Carlsen, Zukertort, which are codes 2, 3, 4.
    ASSERT_TRUE(t.Update(b, Make(4, u"Zukertort")));
    EXPECT_EQ(CodesInOrder(t, byCode), (std::vector<uint16_t>{2, 3, 4}));
    EXPECT_EQ(CodesInOrder(t, byName), (std::vector<uint16_t>{2, 3, 4}));
    t.Delete(c);
    EXPECT_EQ(CodesInOrder(t, byCode), (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ(CodesInOrder(t, byName), (std::vector<uint16_t>{3, 4}));
    // Each change counted once per index.
    EXPECT_EQ(t.Indexes->IndexDefs().GetIndexDef(1).TableState(), 5);
    // A record that is already gone: nothing to delete.
    IndexCursor cursor(t.RecordSize());
    // Points the cursor at the record deleted above. The delete must return without an error and
    // without counting a change, so the state stays at 5.
    cursor.ID = c;
    t.Indexes->DeleteRecord(cursor);
    EXPECT_EQ(t.Indexes->IndexDefs().GetIndexDef(1).TableState(), 5);
}

TEST(IndexManager, DropAndEmptyFreeTheTrees) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", false);
    t.AddIndex("IndexName", "name", false);
    // The codes are all different while the names are all equal, so the name index holds 2000
    // entries that differ just by their record.
    for (uint16_t c = 0; c < 2000; ++c) ASSERT_TRUE(t.Insert(Make(c, u"x")));
    // Emptying removes the entries of this one index: it can still be walked, and the name index
    // keeps its 2000 entries.
    t.Indexes->EmptyIndex(kSession, byCode);
    t.Pages.ApplyChanges(kSession);
    EXPECT_TRUE(t.Walk(byCode).empty());
    EXPECT_EQ(t.Walk(t.Indexes->IndexDefs().GetIndexDef(1).ObjectID()).size(), 2000u);
    // Unlike emptying, dropping also removes the definitions and closes the open indexes.
    t.Indexes->DropAllIndexes(kSession);
    t.Pages.ApplyChanges(kSession);
    EXPECT_EQ(t.Indexes->IndexDefs().GetCount(), 0);
    EXPECT_EQ(t.Indexes->OpenIndexCount(), 0u);
}

TEST(IndexManager, MetadataStoresOnlyPermanentIndexes) {
    IndexedTable t;
    t.AddIndex("IndexCode", "code", true);
    IndexCursor cursor(t.RecordSize());
    // The temporary index sits in the same list of definitions as the permanent one, so
    // SaveMetadata has to leave it out. The lists give the columns, their case handling and their
    // direction, in step with each other.
    const int32_t temp = t.Indexes->CreateTemporaryIndex(cursor, {"name"}, {"NO_CASE"}, {"DESC"});
    TNEVMemoryStream stream;
    t.Indexes->SaveMetadata(stream);
    // A second manager on the same table and pages, which knows just what the stream tells it.
    TNEVBaseIndexManager other(t, t.Pages);
    stream.SetPosition(0);
    other.LoadMetadata(stream);
    ASSERT_EQ(other.IndexDefs().GetCount(), 1);
    EXPECT_EQ(other.IndexDefs().GetIndexDef(0).Name(), "IndexCode");
    const TNEVIndexDef* tempDef =
        static_cast<const TNEVIndexDef*>(t.Indexes->IndexDefs().GetDefByObjectId(temp));
    ASSERT_NE(tempDef, nullptr);
    EXPECT_TRUE(tempDef->Temporary());
    EXPECT_TRUE(tempDef->Column(0).FDescending);
    EXPECT_TRUE(tempDef->Column(0).FCaseInsensitive);
    // No size was given for the column; the index gets 20 by itself.
    EXPECT_EQ(tempDef->Column(0).FMaxIndexedSize, 20);
}

TEST(IndexManager, TemporaryIndexLivesInMemoryAndIsRebuiltWhenOutdated) {
    IndexedTable t;
    for (uint16_t c : {30, 10, 20}) ASSERT_TRUE(t.Insert(Make(c, u"n")));
    // Copied as a number before the index is built, so the later comparison is with the old value
    // and not with the header itself.
    const int32_t lastUsedPage = t.Pages.DBHeader()->LastUsedPageNo;
    IndexCursor cursor(t.RecordSize());
    bool created = false;
    const int32_t temp = t.Indexes->FindOrCreateIndex(cursor, {"code"}, created, {"CASE"}, {"ASC"});
    EXPECT_TRUE(created);
    const TNEVIndexDef& def = *static_cast<const TNEVIndexDef*>(t.Indexes->IndexDefs().GetDefByObjectId(temp));
    EXPECT_EQ(def.Name().rfind("TEMPORARY_INDEX_{", 0), 0u) << def.Name();
    // "TEMPORARY_INDEX_" is 16 characters, and the part from the opening brace on is 38.
    EXPECT_EQ(def.Name().size(), 16u + 38u);
    EXPECT_EQ(def.SessionID(), kSession);
    EXPECT_EQ(CodesInOrder(t, temp), (std::vector<uint16_t>{10, 20, 30}));
    // No page of the database file was used.
    const int32_t lastUsedNow = t.Pages.DBHeader()->LastUsedPageNo;
    EXPECT_EQ(lastUsedNow, lastUsedPage);
    EXPECT_EQ(&t.Indexes->GetPageManager(def), &t.Indexes->TemporaryPageManager());

    // The same column, case handling and direction find the existing index, so its id comes back
    // and created is set to false.
    EXPECT_EQ(t.Indexes->FindOrCreateIndex(cursor, {"code"}, created, {"CASE"}, {"ASC"}), temp);
    EXPECT_FALSE(created);

    // Changes through this manager keep it current.
    ASSERT_TRUE(t.Insert(Make(15, u"n")));
    // Starts as true, so the false below must have been written by the call.
    bool changed = true;
    t.Indexes->SynchronizeTemporaryIndexes(cursor, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(CodesInOrder(t, temp), (std::vector<uint16_t>{10, 15, 20, 30}));

    // A record stored by another connection: rebuilt before the next read.
    t.InsertBehindIndexes(Make(5, u"n"));
    t.Indexes->SynchronizeTemporaryIndexes(cursor, changed);
    // The flag tells the caller that the index was rebuilt, so a position it held in the old tree
    // may no longer fit.
    EXPECT_TRUE(changed);
    EXPECT_EQ(CodesInOrder(t, temp), (std::vector<uint16_t>{5, 10, 15, 20, 30}));

    // Frees the definition too, so def above must not be used from here on.
    t.Indexes->DropTemporaryIndexes(kSession);
    EXPECT_EQ(t.Indexes->IndexDefs().GetCount(), 0);
    // The cast gives access to the page count; zero means that the dropped tree gave back its
    // pages.
    EXPECT_EQ(static_cast<TNEVTemporaryPageManager&>(t.Indexes->TemporaryPageManager()).UsedPageCount(), 0);
}

TEST(IndexManager, RenameFieldRenamesColumns) {
    IndexedTable t;
    const int32_t byName = t.AddIndex("IndexName", "name", false);
    ASSERT_TRUE(t.Insert(Make(1, u"b")));
    // The field is given in capitals and still matches the column "name", so the comparison
    // ignores case.
    t.Indexes->RenameField("NAME", "title");
    EXPECT_EQ(t.Indexes->IndexDefs().GetIndexDef(0).Column(0).FFieldName, "title");
    // The table still calls the field "name": the renamed column names no field.
    EXPECT_NEV_ERROR_CODE(t.Indexes->OpenIndex(byName), 20043);
}

// Random changes against a model; every index walks in model order, holds
// one entry per record and passes the integrity check.
TEST(IndexManager, RandomChangesAgainstModel) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", true);
    const int32_t byName = t.AddIndex("IndexName", "name", false);
    // A fixed seed, so a failing run can be repeated with the same steps.
    std::mt19937 gen(7);
    struct Entry {
        TNEVPageItemID ID;
        Row Value;
    };
    std::vector<Entry> model;
    // Codes in use. They have to stay distinct, because the model is later sorted by code with no
    // second criterion.
    std::set<uint16_t> codes;
    auto randomRow = [&] {
        Row row;
        // Draws again until the code is free. At most 4000 of the 20000 codes can be taken, so
        // this ends quickly.
        do row.Code = uint16_t(gen() % 20000); while (codes.count(row.Code));
        // Names that share the cut part often, so the whole values decide.
        row.Name = LongName(std::u16string(1, char16_t(u'A' + gen() % 5)) + char16_t(u'a' + gen() % 26));
        // About one row in ten has a null name. Its text stays in the row, so the comparison below
        // must look at the flag first.
        if (gen() % 10 == 0) row.NameNull = true;
        return row;
    };
    for (int step = 0; step < 4000; ++step) {
        // 0-5 insert, 6-7 update and 8-9 delete, so the table grows by about 0.4 records a step,
        // to some 1600 after 4000 steps. An empty model forces an insert, as there is nothing to
        // update or delete.
        const unsigned op = gen() % 10;
        if (op < 6 || model.empty()) {
            Entry e{{}, randomRow()};
            ASSERT_TRUE(t.Insert(e.Value, &e.ID));
            codes.insert(e.Value.Code);
            model.push_back(e);
        } else if (op < 8) {
            Entry& e = model[gen() % model.size()];
            // The entry's present code is still in the set, so the new row gets a different code
            // and its entry in the code index has to move.
            const Row next = randomRow();
            ASSERT_TRUE(t.Update(e.ID, next));
            codes.erase(e.Value.Code);
            codes.insert(next.Code);
            e.Value = next;
        } else {
            const size_t i = gen() % model.size();
            t.Delete(model[i].ID);
            codes.erase(model[i].Value.Code);
            model.erase(model.begin() + std::ptrdiff_t(i));
        }
    }
    // Expected orders.
    auto byCodeOrder = model;
    std::sort(byCodeOrder.begin(), byCodeOrder.end(),
              [](const Entry& a, const Entry& b) { return a.Value.Code < b.Value.Code; });
    const auto walked = t.Walk(byCode);
    // The sizes are asserted first because the loop uses one index for both lists.
    ASSERT_EQ(walked.size(), model.size());
    for (size_t i = 0; i < walked.size(); ++i) ASSERT_TRUE(SameID(walked[i], byCodeOrder[i].ID)) << i;

    auto byNameOrder = model;
    std::sort(byNameOrder.begin(), byNameOrder.end(), [](const Entry& a, const Entry& b) {
        // Null names come first. Two nulls skip the name comparison and, like two equal names, are
        // ordered by record id, which leaves a single correct order.
        if (a.Value.NameNull != b.Value.NameNull) return a.Value.NameNull;
        if (!a.Value.NameNull && a.Value.Name != b.Value.Name) return a.Value.Name < b.Value.Name;
        return IDLess(a.ID, b.ID);
    });
    const auto walkedByName = t.Walk(byName);
    ASSERT_EQ(walkedByName.size(), model.size());
    for (size_t i = 0; i < walkedByName.size(); ++i) ASSERT_TRUE(SameID(walkedByName[i], byNameOrder[i].ID)) << i;
    auto backward = t.Walk(byName, false);
    // A backward walk, once reversed, must equal the forward walk; this tests the way back through
    // the tree separately.
    std::reverse(backward.begin(), backward.end());
    ASSERT_EQ(backward.size(), walkedByName.size());
    for (size_t i = 0; i < backward.size(); ++i) ASSERT_TRUE(SameID(backward[i], walkedByName[i])) << i;

    for (const int32_t id : {byCode, byName}) {
        t.Index(id).CheckIntegrity(kSession);
        EXPECT_EQ(t.Index(id).GetEntryCount(kSession), int64_t(model.size()));
    }
}

// A table created with its index definitions: the trees are built from the
// definitions already held, in order, and each takes its root page.
TEST(IndexManager, CreateIndexesByIndexDefsBuildsEveryTree) {
    IndexedTable t;
    // Code 2 gets the name "b" and the others "a", so the two indexes must come out in different
    // orders.
    for (uint16_t c : {4, 2, 8}) ASSERT_TRUE(t.Insert(Make(c, c == 2 ? u"b" : u"a")));
    TNEVIndexDefs defs;
    for (const auto& [name, field, id] : {std::tuple{"IndexCode", "code", 201}, {"IndexName", "name", 202}}) {
        TNEVIndexDef& def = defs.AddCreated();
        def.SetName(name);
        def.SetObjectID(id);
        def.AddColumn(field);
    }
    // The manager now holds the definitions, but no tree has been built and the records are not
    // yet indexed.
    t.Indexes->CreateIndexDefs(defs);
    IndexCursor cursor(t.RecordSize());
    // The cursor gives access to the records that fill the trees; it has to come after
    // CreateIndexDefs, which supplies the definitions to work through.
    t.Indexes->CreateIndexesByIndexDefs(&cursor);
    t.Pages.ApplyChanges(kSession);
    EXPECT_NE(t.Indexes->IndexDefs().GetIndexDef(0).RootPageNo(), -1);
    // Different root pages show that the second index got a tree of its own.
    EXPECT_NE(t.Indexes->IndexDefs().GetIndexDef(1).RootPageNo(), t.Indexes->IndexDefs().GetIndexDef(0).RootPageNo());
    EXPECT_EQ(CodesInOrder(t, 201), (std::vector<uint16_t>{2, 4, 8}));
    // "a" comes before "b", so code 2 is last. Codes 4 and 8 share the name "a" and follow in the
    // order of their records.
    EXPECT_EQ(CodesInOrder(t, 202), (std::vector<uint16_t>{4, 8, 2}));
}
