/*
 * Checks table metadata against eight template tables: object ids, the byte layout in a stream,
 * lookup, copying, index matching and record offsets. The helpers at the top turn metadata or a
 * single definition into a byte vector, and a byte vector back into a stream ready for loading.
 * Tests compare those bytes with hand-written ones, or load them and save again. Damaged input is
 * built the same way and has to end in an ENEVException, whose native code NativeErrorOf hands
 * back for comparison. No state is shared between tests: those that need the template build their
 * own tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/tables/SmallRecordPage.h"
#include "TemplateTables.h"

namespace {

// Copies the whole buffer from its start, whatever the current position, so it can be called right
// after a save without rewinding.
std::vector<uint8_t> Bytes(TNEVMemoryStream& stream) {
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

std::vector<uint8_t> Save(const TNEVTableMetadata& metadata) {
    TNEVMemoryStream stream;
    metadata.SaveToStream(stream);
    return Bytes(stream);
}

// Saves one definition alone, without the item count that a collection writes ahead of its items,
// so offsets in the result count from the definition's first byte.
template <typename Def>
std::vector<uint8_t> SaveDef(const Def& def) {
    TNEVMemoryStream stream;
    def.SaveToStream(stream);
    return Bytes(stream);
}

std::unique_ptr<TNEVMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
    auto stream = std::make_unique<TNEVMemoryStream>();
    stream->Write(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end, and a load would find nothing to read there.
    stream->SetPosition(0);
    return stream;
}

// Runs the call and returns the engine's error code, or 0 when nothing was thrown, so a comparison
// with a nonzero code also fails if the expected error does not come. Exceptions of other types
// pass through and fail the test.
int32_t NativeErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENEVException& e) {
        return e.NativeError();
    }
    return 0;
}

}  // namespace

// Object ids follow the template's numbering: the table, its fields, its
// indexes, its constraints, one counter across all eight tables.
TEST(TableMetadata, TemplateObjectIdsAndConstraints) {
    const auto tables = BuildTemplateTables();
    ASSERT_EQ(tables.size(), 8u);
    // The gap between two table ids is everything the first one owns. BParty takes id 1, its 12
    // fields 2 to 13 and its 6 indexes 14 to 19, so the next table starts at 20. The small tables
    // take 7 ids each: the table, two fields, two indexes, two constraints.
    const int32_t expectedIDs[] = {1, 20, 39, 46, 53, 60, 67, 74};
    for (size_t t = 0; t < tables.size(); ++t) EXPECT_EQ(tables[t].TableID, expectedIDs[t]) << tables[t].Name;

    const TNEVTableMetadata& bparty = *tables[0].Metadata;
    EXPECT_EQ(bparty.FieldDefs().GetDef(0).ObjectID(), 2);
    EXPECT_EQ(bparty.FieldDefs().GetDef(11).ObjectID(), 13);
    EXPECT_EQ(bparty.IndexDefs().GetDef(0).ObjectID(), 14);
    EXPECT_EQ(bparty.IndexDefs().GetIndexDef(5).Name(), "IndexNomer");
    EXPECT_EQ(bparty.IndexDefs().GetDef(5).ObjectID(), 19);
    EXPECT_EQ(bparty.ConstraintDefs().GetCount(), 0);
    EXPECT_EQ(tables[1].Metadata->IndexDefs().GetDef(5).ObjectID(), 38);

    const TNEVTableMetadata& site = *tables[7].Metadata;
    EXPECT_EQ(site.IndexDefs().GetIndexDef(0).Name(), "Indexcode");
    ASSERT_EQ(site.ConstraintDefs().GetCount(), 2);
    // GetDef returns the common base type, so the members of a unique constraint are reached
    // through a downcast; the constraint type is compared first to confirm it.
    const auto& unique = static_cast<const TNEVConstraintDefUnique&>(site.ConstraintDefs().GetDef(1));
    EXPECT_EQ(unique.ConstraintType(), ctUnique);
    EXPECT_EQ(unique.Name(), "C_Unique$name");
    EXPECT_EQ(unique.ObjectID(), 80);
    EXPECT_EQ(unique.FIndexName, "IndexName");
    // The constraint refers to its index and its column by object id as well as by name: table 74,
    // fields 75 and 76, indexes 77 and 78, constraints 79 and 80. Both kinds of reference have to
    // agree.
    EXPECT_EQ(unique.FIndexObjectID, 78);
    EXPECT_EQ(unique.FTableObjectID, 0);
    EXPECT_EQ(unique.FTableSchemaName, "");
    ASSERT_EQ(unique.Columns.size(), 1u);
    EXPECT_EQ(unique.Columns[0].ColumnName, "name");
    EXPECT_EQ(unique.Columns[0].ColumnObjectID, 76);
}

// Save, load, save again: the same bytes for each of the eight tables, and
// the loaded definitions are the built ones.
TEST(TableMetadata, EightTemplateStreamsRoundTripByteForByte) {
    for (TemplateTable& table : BuildTemplateTables()) {
        // Page numbers are made to differ by table and by index, so a value stored in the wrong
        // place or taken from a neighbour shows up after loading.
        table.Metadata->SetRecordPageIndexRoot(100 + table.TableID);
        // Two tables get a real page number and the others -1, so both forms go through the
        // stream.
        table.Metadata->SetBlobPageIndexRoot(table.Name == "BParty" || table.Name == "Dubl" ? 7 : -1);
        int32_t root = 200;
        for (int32_t i = 0; i < table.Metadata->IndexDefs().GetCount(); ++i)
            table.Metadata->IndexDefs().GetIndexDef(i).SetRootPageNo(root++);
        const std::vector<uint8_t> first = Save(*table.Metadata);

        auto stream = StreamOf(first);
        TNEVTableMetadata loaded;
        loaded.LoadFromStream(*stream);
        // The load must consume exactly what the save wrote; bytes left over would shift whatever
        // followed in a larger stream.
        EXPECT_EQ(stream->GetPosition(), stream->GetSize()) << table.Name;
        EXPECT_EQ(Save(loaded), first) << table.Name;

        // Equal bytes alone would not reveal a value that both saving and loading leave out, so
        // the definitions are compared through their getters too.
        const TNEVFieldDefs& fields = loaded.FieldDefs();
        ASSERT_EQ(fields.GetCount(), table.Metadata->FieldDefs().GetCount());
        for (int32_t i = 0; i < fields.GetCount(); ++i) {
            const TNEVFieldDef& a = fields.GetFieldDef(i);
            const TNEVFieldDef& b = table.Metadata->FieldDefs().GetFieldDef(i);
            EXPECT_EQ(a.Name(), b.Name());
            EXPECT_EQ(a.ObjectID(), b.ObjectID());
            EXPECT_EQ(a.BaseFieldType(), b.BaseFieldType());
            EXPECT_EQ(a.AdvancedFieldType(), b.AdvancedFieldType());
            EXPECT_EQ(a.FieldSize(), b.FieldSize());
            // The stored field layout has no room for an offset, so this one has to be worked out
            // again from the loaded types and sizes.
            EXPECT_EQ(a.MemoryOffset(), b.MemoryOffset());
            EXPECT_EQ(a.AutoincMaxValue(), INT64_MAX);
            EXPECT_TRUE(a.DefaultValue().IsNull());
        }
        // Roots were numbered from 200 in index order, so the second index of each table holds
        // 201.
        EXPECT_EQ(loaded.IndexDefs().GetIndexDef(1).RootPageNo(), 201) << table.Name;
        EXPECT_EQ(loaded.IndexDefs().GetIndexDef(1).Column(0).FMaxIndexedSize, 20);
        EXPECT_EQ(loaded.RecordPageIndexRoot(), 100 + table.TableID);
        EXPECT_EQ(loaded.BlobPageIndexRoot(), table.Metadata->BlobPageIndexRoot());
        EXPECT_EQ(loaded.ConstraintDefs().GetCount(), table.Metadata->ConstraintDefs().GetCount());
    }
}

// 1 + 5 name bytes, 4 id, 1+1 types, 4 size, 32 autoinc values, 1 cycled,
// 2 for the null default: no BLOB settings for a non-BLOB field.
TEST(TableMetadata, StoredFieldDefinitionLayout) {
    const auto tables = BuildTemplateTables();
    const TNEVFieldDefs& fields = tables[0].Metadata->FieldDefs();
    const std::vector<uint8_t> nomer = SaveDef(fields.GetFieldDef(0));
    ASSERT_EQ(nomer.size(), 51u);
    // Length byte and name, object id 2 as four little-endian bytes, the two type bytes, then a
    // field size of 0.
    const std::vector<uint8_t> head = {5, 'n', 'o', 'm', 'e', 'r', 2, 0, 0, 0, bftUnsignedInt32, aftCardinal, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(nomer.begin(), nomer.begin() + 16), head);
    int64_t autoinc[4];
    // The four 64-bit values start at byte 16 = 6 + 4 + 2 + 4. They are copied out, since reading
    // them through a cast pointer would break the aliasing rules.
    std::memcpy(autoinc, &nomer[16], 32);
    EXPECT_EQ(autoinc[0], 1);          // increment
    EXPECT_EQ(autoinc[1], 0);          // initial
    EXPECT_EQ(autoinc[2], 0);          // minimum
    EXPECT_EQ(autoinc[3], INT64_MAX);  // maximum
    EXPECT_EQ(nomer[48], 0x00);        // not cycled
    EXPECT_EQ(nomer[49], bftUnsignedInt32);  // default: null of the field's type
    EXPECT_EQ(nomer[50], 0xFF);

    // Pos_mas, a BLOB field, carries algorithm, mode and block size.
    const std::vector<uint8_t> blob = SaveDef(fields.GetFieldDef(5));
    // A field takes 46 bytes besides the characters of its name (51 - 5 for nomer). Here 7
    // characters and 6 bytes of BLOB settings come on top, 59 in all.
    ASSERT_EQ(blob.size(), 46u + 7 + 6);
    // The settings sit between the field size and the autoincrement values: length byte, 7
    // characters, id, two types and size make offset 18.
    const size_t settings = 1 + 7 + 4 + 2 + 4;
    EXPECT_EQ(blob[settings], acaNone);
    EXPECT_EQ(blob[settings + 1], 0);
    int32_t blockSize = 0;
    std::memcpy(&blockSize, &blob[settings + 2], 4);
    EXPECT_EQ(blockSize, 102400);
}

// The three short-string encodings: 32-bit count for unique constraints,
// 8-bit count for NOT NULL (and CHECK), the bare length byte in heads.
TEST(TableMetadata, ConstraintEncodings) {
    const auto tables = BuildTemplateTables();
    TNEVMemoryStream stream;
    tables[2].Metadata->ConstraintDefs().SaveToStream(stream);  // Event
    const std::vector<uint8_t> bytes = Bytes(stream);
    // Two constraints follow; the first is unique and has a 13-character name with a bare length
    // byte.
    std::vector<uint8_t> expected = {2, 0, 0, 0, ctUnique, 13};
    for (char c : std::string("C_Unique$code")) expected.push_back(uint8_t(c));
    // 44 is the constraint's own object id and 42 that of its index, with eight zero bytes between
    // them.
    for (uint8_t b : {44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0}) expected.push_back(b);
    // A 32-bit count holds the length plus one, and the length byte follows it. An empty string is
    // therefore 1, 0, 0, 0, 0, and the 9 characters of IndexCode are announced by 10 and then 9.
    for (uint8_t b : {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10, 0, 0, 0, 9}) expected.push_back(b);
    for (char c : std::string("IndexCode")) expected.push_back(uint8_t(c));
    // One column: its object id 40, then the name with count 5 and length 4.
    for (uint8_t b : {1, 0, 0, 0, 40, 0, 0, 0, 5, 0, 0, 0, 4}) expected.push_back(b);
    for (char c : std::string("code")) expected.push_back(uint8_t(c));
    // Event has a second constraint after this one, so only the front of the stream is compared
    // and more bytes must follow.
    ASSERT_GT(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(expected.size())), expected);

    TNEVConstraintDefs defs;
    TNEVConstraintDefNotNull& notNull = defs.AddNotNull();
    notNull.SetName("nn");
    notNull.SetObjectID(7);
    notNull.FTableName = "T";
    notNull.FColumnName = "c";
    notNull.FColumnObjectID = 9;
    const std::vector<uint8_t> nn = SaveDef(notNull);
    // The same scheme with a one-byte count: 1, 0 is an empty string and 2, 1, 'T' a single
    // character. The head keeps its bare length byte, 2 for "nn".
    const std::vector<uint8_t> nnExpected = {2, 'n', 'n', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0,
                                             1, 0, 2, 1, 'T', 2, 1, 'c'};
    EXPECT_EQ(nn, nnExpected);
}

// A CHECK constraint with bounds, and a NOT NULL constraint on a
// 255-character column name, whose one-byte "length + 1" wraps to 0.
TEST(TableMetadata, ConstraintsRoundTrip) {
    TNEVConstraintDefs defs;
    TNEVConstraintDefCheck& check = defs.AddCheck();
    check.SetName("range");
    check.FColumnName = "code";
    // Only the lower bound is set, so the test covers a bound with a value and one that stays
    // null.
    check.FMinValue->SetAsWord(10);
    TNEVConstraintDefNotNull& notNull = defs.AddNotNull();
    // The count byte becomes 256 mod 256 = 0 while the length byte after it is 255. Loading must
    // go by the length byte, or the name would come back empty.
    notNull.FColumnName = std::string(255, 'x');
    TNEVConstraintDefPrimary& pk = defs.AddPK();
    pk.SetName("C_PK$code");
    pk.Columns.push_back({"code", 3});

    TNEVMemoryStream stream;
    defs.SaveToStream(stream);
    const std::vector<uint8_t> first = Bytes(stream);
    stream.SetPosition(0);
    TNEVConstraintDefs loaded;
    loaded.LoadFromStream(stream);
    ASSERT_EQ(loaded.GetCount(), 3);
    // The type byte decides which class is created on loading, and the order of the three
    // different kinds must survive.
    EXPECT_EQ(loaded.GetConstraintDef(0).ConstraintType(), ctCheck);
    const auto& loadedCheck = static_cast<const TNEVConstraintDefCheck&>(loaded.GetDef(0));
    EXPECT_EQ(loadedCheck.FMinValue->AsWord(), 10);
    EXPECT_TRUE(loadedCheck.FMaxValue->IsNull());
    EXPECT_EQ(static_cast<const TNEVConstraintDefNotNull&>(loaded.GetDef(1)).FColumnName, std::string(255, 'x'));
    EXPECT_EQ(loaded.GetConstraintDef(2).ConstraintType(), ctPK);
    EXPECT_EQ(static_cast<const TNEVConstraintDefPrimary&>(loaded.GetDef(2)).Columns[0].ColumnObjectID, 3);
    TNEVMemoryStream again;
    loaded.SaveToStream(again);
    EXPECT_EQ(Bytes(again), first);

    TNEVConstraintDefs copy;
    copy.Assign(loaded);
    // Copying has to create an item of the same derived class as its source, not only carry over
    // the common part.
    EXPECT_EQ(copy.GetConstraintDef(2).ConstraintType(), ctPK);
}

TEST(TableMetadata, DamagedStreamsFailWithTheItemsCode) {
    // An unknown constraint type.
    auto unknown = StreamOf({1, 0, 0, 0, 9});
    TNEVConstraintDefs defs;
    // Caught by hand instead of through NativeErrorOf because the message is checked as well: it
    // has to show the offending type byte as a number.
    try {
        defs.LoadFromStream(*unknown);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30316);
        EXPECT_NE(std::string(e.what()).find("Unknown Constraint Type: '9'"), std::string::npos);
    }
    // A stream that ends inside a field: the field size is missing.
    auto cut = StreamOf({1, 0, 0, 0, 1, 'a', 5, 0, 0, 0, bftSignedInt32, aftInteger, 0});
    TNEVFieldDefs fields;
    // Just one of the four size bytes is there. The code names the item that could not be read,
    // which tells where in a definition the stream broke off.
    EXPECT_EQ(NativeErrorOf([&] { fields.LoadFromStream(*cut); }), mscFieldSize);
    // A unique constraint whose name size is beyond any short string.
    auto wide = StreamOf({1, 0, 0, 0, ctUnique, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 0, 0});
    // The bytes 0x10, 0x27, 0, 0 are a count of 10000, while a short string of at most 255
    // characters needs no more than 256. The collection is the one whose load failed above, so it
    // must still accept another load.
    EXPECT_EQ(NativeErrorOf([&] { defs.LoadFromStream(*wide); }), 10363);
    // A field of no storage type.
    auto untyped = StreamOf({1, 0, 0, 0, 1, 'a', 5, 0, 0, 0, bftUnknown, aftUnknown, 0, 0, 0, 0,
                             1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
    // Every item is present, 16 bytes up to the size and 35 after it, so the error comes from the
    // type and not from a short stream.
    EXPECT_EQ(NativeErrorOf([&] { fields.LoadFromStream(*untyped); }), 30050);
}

TEST(TableMetadata, CollectionsLookupAndCopy) {
    const auto tables = BuildTemplateTables();
    const TNEVFieldDefs& fields = tables[0].Metadata->FieldDefs();
    EXPECT_EQ(fields.GetDefNumberByName("NOMER"), 0);
    // Comparing addresses shows that the lookup returns the collection's own definition and not a
    // copy.
    EXPECT_EQ(fields.GetFieldDefByName("pos_MAS"), &fields.GetFieldDef(5));
    EXPECT_EQ(fields.GetDefByName("nomer2"), nullptr);
    EXPECT_EQ(fields.GetDefNumberByObjectId(13), 11);
    EXPECT_EQ(fields.GetDefByObjectId(99), nullptr);

    // Case-insensitive beyond ASCII: Cyrillic names in the ANSI code page.
    TNEVFieldDefs cyrillic;
    // Each capital lies 0x20 below its small letter, as E8 and C8, but outside the range that
    // ASCII-only folding covers.
    cyrillic.AddCreated().SetName("\xE8\xEC\xFF");  // "имя"
    EXPECT_EQ(cyrillic.GetDefNumberByName("\xC8\xCC\xDF"), 0);  // "ИМЯ"

    TNEVFieldDefs copy;
    copy.Assign(fields);
    EXPECT_EQ(copy.GetCount(), 12);
    EXPECT_EQ(copy.GetFieldDef(7).Name(), "rasmer");
    EXPECT_EQ(copy.GetFieldDef(7).MemoryOffset(), 34);
    // The field goes from first to last place of 12. After the deletion 11 remain, with 10 as the
    // last valid number, so asking for 11 raises.
    copy.Move(0, 11);
    EXPECT_EQ(copy.GetFieldDef(11).Name(), "nomer");
    copy.Delete(11);
    EXPECT_EQ(copy.GetCount(), 11);
    EXPECT_EQ(NativeErrorOf([&] { copy.GetDef(11); }), 10364);

    // Adding and naming the two fields raises nothing; it is Assign that finds names differing
    // only in case and refuses them.
    TNEVFieldDefs twice;
    twice.AddCreated().SetName("code");
    twice.AddCreated().SetName("CODE");
    EXPECT_EQ(NativeErrorOf([&] { copy.Assign(twice); }), 10424);

    TNEVMetaObjectDefs base;
    // Called on the base collection itself, this raises instead of adding an item.
    EXPECT_EQ(NativeErrorOf([&] { base.InternalAddCreated(); }), 30339);

}

// Temporary indexes are never stored.
TEST(TableMetadata, OnlyNonTemporaryIndexesAreStored) {
    TNEVIndexDefs indexes;
    TNEVIndexDef& temporary = indexes.AddCreated();
    temporary.SetName("tmp");
    temporary.AddColumn("code");
    temporary.SetTemporary(true);
    TNEVMemoryStream stream;
    indexes.SaveToStream(stream);
    // The collection holds one index, yet the stored count is 0: the count must cover just the
    // items that are written, or a load would look for one that is not there.
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0, 0, 0, 0}));

    TNEVIndexDef& stored = indexes.AddCreated();
    stored.SetName("IndexCode");
    stored.AddColumn("code", true, false, 8);
    TNEVMemoryStream both;
    indexes.SaveToStream(both);
    both.SetPosition(0);
    TNEVIndexDefs loaded;
    loaded.LoadFromStream(both);
    // The stored index was number 1 in memory and becomes number 0 after loading, so positions are
    // not kept across a save when temporary indexes are present.
    ASSERT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetIndexDef(0).Name(), "IndexCode");
    EXPECT_TRUE(loaded.GetIndexDef(0).Column(0).FDescending);
    EXPECT_EQ(loaded.GetIndexDef(0).Column(0).FMaxIndexedSize, 8);
}

// FindIndex returns the object id of an index whose columns, directions and case setting fit the
// request, or -1. A temporary index is found only for the session that owns it.
TEST(TableMetadata, FindIndexMatchesNamesDirectionAndCase) {
    const auto tables = BuildTemplateTables();
    const TNEVTableMetadata& event = *tables[2].Metadata;
    TNEVIndexDefs indexes;
    // Works on a copy, since the template's definitions are const here and the test changes one
    // index and adds another.
    indexes.Assign(event.IndexDefs());
    indexes.GetIndexDef(1).Column(0).FCaseInsensitive = true;  // IndexName: NO_CASE
    TNEVIndexDef& other = indexes.AddCreated();
    other.SetName("tmp");
    other.SetObjectID(500);
    other.AddColumn("code", true);
    other.SetTemporary(true);
    other.SetSessionID(3);

    struct Case {
        std::vector<std::string> names, directions, cases;
        int32_t sessionID;
        int32_t expected;
    };
    const Case cases[] = {
        {{"CODE"}, {"ASC"}, {"CASE"}, 0, 42},
        {{"code"}, {"DESC"}, {""}, 0, -1},        // the descending one belongs to session 3
        {{"code"}, {"DESC"}, {""}, 3, 500},
        {{"name"}, {"ASC"}, {"CASE"}, 0, -1},     // a character field: case is tested
        {{"name"}, {"ASC"}, {"NO_CASE"}, 0, 43},
        {{"code"}, {""}, {"NO_CASE"}, 0, -1},
        {{"code", "name"}, {"", ""}, {"", ""}, 0, -1},  // no two-column index
    };
    for (const Case& c : cases)
        EXPECT_EQ(indexes.FindIndex(&c.names, &c.directions, &event.FieldDefs(), c.sessionID, &c.cases), c.expected)
            << c.names[0] << " " << c.directions[0] << " " << c.cases[0];

    const std::vector<std::string> one = {"code"}, none;
    // The argument checks raise before the missing field definitions matter: 10389 for null names,
    // 10276 for too few directions, 10277 for too few case settings.
    EXPECT_EQ(NativeErrorOf([&] { indexes.FindIndex(nullptr, &one, nullptr, 0, &one); }), 10389);
    EXPECT_EQ(NativeErrorOf([&] { indexes.FindIndex(&one, &none, nullptr, 0, &one); }), 10276);
    EXPECT_EQ(NativeErrorOf([&] { indexes.FindIndex(&one, &one, nullptr, 0, &none); }), 10277);

    TNEVIndexDef byNames;
    byNames.AssignByNames({"a", "b"}, {"ASC", "DESC"}, {"CASE", "NO_CASE"});
    EXPECT_FALSE(byNames.Column(0).FDescending);
    EXPECT_TRUE(byNames.Column(1).FDescending);
    EXPECT_TRUE(byNames.Column(1).FCaseInsensitive);
    EXPECT_EQ(NativeErrorOf([&] { byNames.AssignByNames({"a"}, {}, {"CASE"}); }), 10278);
}

// Record layouts of the template: offsets in both forms, sizes, slots.
TEST(TableMetadata, RecordBufferOffsetsAndSlots) {
    const auto tables = BuildTemplateTables();
    const TNEVFieldDefs& game = tables[0].Metadata->FieldDefs();
    // Fields 5 and 6 take 6 bytes each on disk but 10 in memory (14 to 20 against 14 to 24), so
    // from field 7 on the two offsets differ by 8, as do the record sizes 42 and 50.
    const int32_t disk[] = {2, 6, 8, 10, 12, 14, 20, 26, 34, 38, 39, 41};
    const int32_t memory[] = {2, 6, 8, 10, 12, 14, 24, 34, 42, 46, 47, 49};
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(game.GetFieldDef(i).DiskOffset(), disk[i]) << i;
        EXPECT_EQ(game.GetFieldDef(i).MemoryOffset(), memory[i]) << i;
    }
    EXPECT_EQ(game.GetDiskRecordBufferSize(), 42);
    EXPECT_EQ(game.GetMemoryRecordBufferSize(), 50);
    // One bit per record is needed besides its bytes: 4015 / 42.125 gives 95. The limits below
    // follow the same sum: 4015 / 4014.125 still holds one record, 4015 / 4015.125 none.
    EXPECT_EQ(NEVMaxRecordsOnPage(4016, 42), 95);

    const TNEVFieldDefs& names = tables[4].Metadata->FieldDefs();
    EXPECT_EQ(names.GetFieldDef(1).DiskOffset(), 3);
    // No field of this table differs between the two forms, so both sizes are 305.
    EXPECT_EQ(names.GetDiskRecordBufferSize(), 305);
    EXPECT_EQ(names.GetMemoryRecordBufferSize(), 305);
    EXPECT_EQ(NEVMaxRecordsOnPage(4016, 305), 13);

    EXPECT_EQ(NEVMaxRecordsOnPage(4016, 4014), 1);
    EXPECT_EQ(NEVMaxRecordsOnPage(4016, 4015), 0);

    TNEVFieldDef bad;
    EXPECT_EQ(NativeErrorOf([&] { bad.SetFieldDefDataType(aftUnknown, 0); }), 30007);
    EXPECT_EQ(NativeErrorOf([&] { bad.SetFieldDefDataType(bftBFile, 0); }), 30008);
}

// Damaged metadata streams: every single-byte change and every cut of the
// template's streams either loads or fails with an engine error; nothing
// reads past the stream or allocates what the stream cannot hold.
TEST(TableMetadata, MutatedStreamsLoadOrFailCleanly) {
    // A fixed seed gives the same changes in every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (TemplateTable& table : BuildTemplateTables()) {
        const std::vector<uint8_t> original = Save(*table.Metadata);
        // Tries lengths 0, 7, 14 and so on, beginning with an empty stream. All are shorter than
        // the original, so each load has to raise.
        for (size_t cut = 0; cut < original.size(); cut += 7) {
            auto stream = StreamOf(std::vector<uint8_t>(original.begin(), original.begin() + std::ptrdiff_t(cut)));
            TNEVTableMetadata loaded;
            EXPECT_THROW(loaded.LoadFromStream(*stream), ENEVException) << table.Name << " cut at " << cut;
        }
        for (int round = 0; round < 600; ++round) {
            std::vector<uint8_t> bytes = original;
            const int changes = 1 + int(random() % 3);
            // Changes one to three bytes. A position can be drawn twice and a new value can equal
            // the old one, so a round may end with a loadable stream; that is why both outcomes
            // are accepted.
            for (int c = 0; c < changes; ++c) bytes[random() % bytes.size()] = uint8_t(random());
            auto stream = StreamOf(bytes);
            TNEVTableMetadata loaded;
            try {
                loaded.LoadFromStream(*stream);
                // Adds up the sizes of whatever types were accepted, so a damaged definition that
                // passes loading is also put to use.
                loaded.FieldDefs().GetMemoryRecordBufferSize();
            } catch (const ENEVException&) {
            }
        }
    }
}
