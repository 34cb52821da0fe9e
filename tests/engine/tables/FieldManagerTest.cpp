// Field manager: autoincrement counters, defaults on new records, the
// most-updated record; constraint manager: linking, naming, constraints of
// indexes.

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/tables/ConstraintManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/MostUpdatedRecord.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordManager.h"
#include "TemplateTables.h"

namespace {

// Returns the native code of the ENEVException that f throws. 0 means that f came back normally,
// so comparing with an expected code also fails when nothing was raised. Exceptions of another
// type pass through.
int32_t NativeErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENEVException& e) {
        return e.NativeError();
    }
    return 0;
}

// A session reduced to a map of last values. The id it is given is a field's object ID, not its
// number: the record test finds the value of field 0 under 11. FValues is public so that a test
// can read what was recorded.
class Session : public TNEVSessionSequenceValues {
public:
    explicit Session(bool multiUser = false) : FMultiUser(multiUser) {}
    bool MultiUser() const override { return FMultiUser; }
    void SetSequenceLastValue(int32_t id, int64_t value) override { FValues[id] = value; }
    bool GetSequenceLastValue(int32_t id, int64_t& value) const override {
        auto it = FValues.find(id);
        if (it == FValues.end()) return false;
        value = it->second;
        return true;
    }
    bool FMultiUser;
    std::map<int32_t, int64_t> FValues;
};

// code AUTOINCWORD, name STRING(10), total LARGEINT.
void AddFields(TNEVBaseFieldManager& manager) {
    TNEVFieldDef& code = manager.FieldDefs().AddCreated();
    code.SetName("code");
    code.SetObjectID(11);
    code.SetFieldDefDataType(aftAutoIncWord, 0);
    TNEVFieldDef& name = manager.FieldDefs().AddCreated();
    name.SetName("name");
    name.SetFieldDefDataType(aftString, 10);
    TNEVFieldDef& total = manager.FieldDefs().AddCreated();
    total.SetName("total");
    total.SetObjectID(13);
    total.SetFieldDefDataType(aftAutoIncLargeint, 0);
    manager.RecalcFieldOffsets();
}

TEST(FieldManager, AutoincStepsBoundsAndCycles) {
    TNEVBaseFieldManager manager;
    AddFields(manager);
    TNEVFieldDef& code = manager.FieldDefs().GetFieldDef(0);
    // The arguments are increment, initial value, minimum, maximum and cycling. The initial value
    // 5 counts as already used: the first number handed out is 6.
    code.SetAutoinc(0, 5, 0, 0, false);  // increment 0 advances by 1; max 0 is unbounded
    manager.InitLastAutoIncValues();
    EXPECT_EQ(manager.LastAutoIncValues(), (std::vector<int64_t>{5, 0, 0}));
    EXPECT_EQ(manager.IncrementLastAutoinc(0), 6);
    EXPECT_EQ(manager.IncrementLastAutoinc(0), 7);

    // Only the definition changes; the counter stays at 7 because InitLastAutoIncValues is not
    // called again. So the next value is 7 + 10 = 17, whatever the initial value says.
    code.SetAutoinc(10, 0, 3, 25, true);
    EXPECT_EQ(manager.IncrementLastAutoinc(0), 17);
    EXPECT_EQ(manager.IncrementLastAutoinc(0), 3);  // 27 > 25: restarts at the minimum

    // The counter goes on from the 3 that the cycle left: 13, 23, and then 33 would pass 25, which
    // raises without cycling. The failed call must not store anything, so the last value remains
    // 23.
    code.SetAutoinc(10, 0, 3, 25, false);
    EXPECT_EQ(manager.IncrementLastAutoinc(0), 13);
    EXPECT_EQ(manager.IncrementLastAutoinc(0), 23);
    EXPECT_EQ(NativeErrorOf([&] { manager.IncrementLastAutoinc(0); }), 20160);
    EXPECT_EQ(manager.LastAutoIncValues()[0], 23);

    // Field 3 does not exist yet, hence 30402. Once an integer field is added under that number
    // the same call raises 30403, since the field is there but has no autoincrement.
    EXPECT_EQ(NativeErrorOf([&] { manager.IncrementLastAutoinc(3); }), 30402);
    manager.FieldDefs().AddCreated().SetFieldDefDataType(aftInteger, 0);
    EXPECT_EQ(NativeErrorOf([&] { manager.IncrementLastAutoinc(3); }), 30403);
}

TEST(FieldManager, SessionsRecordTheirLastValues) {
    TNEVBaseFieldManager manager;
    AddFields(manager);
    manager.InitLastAutoIncValues();
    Session single, multi(true);
    // Neither session has drawn a value yet: the single-user one reads 0, the multi-user one
    // raises instead of showing a number that is not its own.
    EXPECT_EQ(manager.GetLastAutoinc(&single, 0), 0);
    EXPECT_EQ(NativeErrorOf([&] { manager.GetLastAutoinc(&multi, 0); }), 30012);
    EXPECT_EQ(manager.GetNextAutoinc(&multi, 0), 1);
    EXPECT_EQ(manager.GetNextAutoinc(&single, 0), 2);
    EXPECT_EQ(manager.GetLastAutoinc(&multi, 0), 1);   // its own value, not the table's
    EXPECT_EQ(manager.GetLastAutoinc(&single, 0), 2);
    EXPECT_EQ(manager.GetLastAutoinc(&single, 1), 0);  // not an autoincrement field
}

// A record that brings its own value raises the counter only when larger.
TEST(FieldManager, AutoincsAppliedToNewRecords) {
    TNEVBaseFieldManager manager;
    AddFields(manager);
    manager.InitLastAutoIncValues();
    const int32_t size = manager.FieldDefs().GetMemoryRecordBufferSize();
    // One byte of null bits is enough for three fields, and STRING(10) takes 11 bytes with its
    // closing zero, which gives 22.
    ASSERT_EQ(size, 1 + 2 + 11 + 8);
    std::vector<uint8_t> record(static_cast<size_t>(size));
    Session session;

    manager.InitRecordBuffer(record.data());
    EXPECT_EQ(record[0], 0xFF);
    manager.ApplyAutoincsToRecordBuffer(&session, record.data());
    EXPECT_FALSE(NEVIsFieldNull(record.data(), 0));
    EXPECT_TRUE(NEVIsFieldNull(record.data(), 1));
    EXPECT_EQ(record[1] | record[2] << 8, 1);
    EXPECT_EQ(manager.LastAutoIncValues()[2], 1);

    // Own values: 40 for code raises it; 0 for total leaves it at 1.
    manager.InitRecordBuffer(record.data());
    // With the null bit cleared the field counts as filled by the caller, so no number is drawn.
    // The 40 is above the counter's 1 and becomes the new last value, also for the session.
    NEVSetFieldNull(record.data(), 0, false);
    record[1] = 40;
    NEVSetFieldNull(record.data(), 2, false);
    manager.ApplyAutoincsToRecordBuffer(&session, record.data());
    EXPECT_EQ(manager.LastAutoIncValues()[0], 40);
    EXPECT_EQ(manager.LastAutoIncValues()[2], 1);
    EXPECT_EQ(session.FValues[11], 40);

    manager.InitRecordBuffer(record.data());
    manager.ApplyAutoincsToRecordBuffer(&session, record.data());
    EXPECT_EQ(record[1], 41);
    EXPECT_EQ(record[14], 2);  // total: bitmap 1 + code 2 + name 11
}

TEST(FieldManager, DefaultsAppliedToNewRecords) {
    TNEVBaseFieldManager manager;
    AddFields(manager);
    TNEVVariant text(bftVarchar);
    text.SetAsAnsiString("none");
    manager.FieldDefs().GetFieldDef(1).SetDefaultValue(text);
    EXPECT_EQ(manager.FieldDefs().GetFieldDef(1).DefaultValueExpr(), nullptr);  // no SQL layer: a value
    TNEVVariant word(bftUnsignedInt16);
    word.SetAsWord(7);
    manager.FieldDefs().GetFieldDef(0).SetDefaultValue(word);

    std::vector<uint8_t> record(22, 0xEE);
    manager.InitRecordBuffer(record.data());
    std::memset(&record[3], 'x', 11);  // old bytes are overwritten
    manager.ApplyDefaultValuesToRecordBuffer(nullptr, record.data());
    // 0xFC is 1111 1100: field n has bit n, and bits 0 and 1 are cleared for code and name. The
    // default 7 goes into code although it is an autoincrement field.
    EXPECT_EQ(record[0], 0xFC);  // code and name set, total still null
    EXPECT_EQ(record[1], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[3])), "none");
    EXPECT_EQ(record[3 + 10], 0);

    // The default survives the stored form.
    TNEVMemoryStream stream;
    manager.SaveMetadata(stream);
    stream.SetPosition(0);
    TNEVBaseFieldManager loaded;
    loaded.LoadMetadata(stream);
    EXPECT_EQ(loaded.FieldDefs().GetFieldDef(1).DefaultValue().AsAnsiString(), "none");
    EXPECT_EQ(loaded.FieldDefs().GetFieldDef(2).MemoryOffset(), 14);
}

TEST(FieldManager, BlobFieldsPresent) {
    const auto tables = BuildTemplateTables();
    TNEVBaseFieldManager games;
    games.FieldDefs().Assign(tables[0].Metadata->FieldDefs());
    EXPECT_TRUE(games.BlobFieldsPresent());
    // BlobFieldsPresent does more than look for a BLOB: it also checks the compression settings,
    // and ZLIB with a last argument of 0 raises 10421.
    games.FieldDefs().GetFieldDef(5).SetBLOBCompression(acaZLIB, 6, 0);
    EXPECT_EQ(NativeErrorOf([&] { games.BlobFieldsPresent(); }), 10421);
    TNEVBaseFieldManager names;
    names.FieldDefs().Assign(tables[2].Metadata->FieldDefs());
    EXPECT_FALSE(names.BlobFieldsPresent());
}

// Template tables: zero counters, state 0, count 0; a stored record that is
// shorter than its count says fails with 20164.
class NoPageRecords : public TNEVBaseRecordManager {
public:
    void Empty(int32_t) override {}
    void AddRecord(int32_t, const uint8_t*, TNEVPageItemID&) override { throw std::runtime_error("stores no records"); }
    bool UpdateRecord(int32_t, const uint8_t*, const TNEVPageItemID&) override { return false; }
    bool DeleteRecord(int32_t, const TNEVPageItemID&) override { return false; }
    void GetRecordBuffer(int32_t, TNEVNavigationInfo&) override {}
};

TEST(MostUpdatedRecord, LayoutAndDamagedRecords) {
    const auto tables = BuildTemplateTables();
    TNEVBaseFieldManager fields;
    fields.FieldDefs().Assign(tables[0].Metadata->FieldDefs());
    fields.InitLastAutoIncValues();
    NoPageRecords records;
    std::vector<uint8_t> bytes = NEVBuildMostUpdatedRecord(fields, records);
    // The layout is a 4-byte field count, an 8-byte last value per field, a 4-byte table state and
    // a 4-byte record count: 4 + 12 * 8 + 4 + 4 = 108 bytes.
    std::vector<uint8_t> expected(4 + 96 + 8, 0);
    expected[0] = 12;
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(NEVMostUpdatedBufferSize(12), 416);

    bytes[4] = 9;                       // field 0's last value
    bytes[4 + 96] = 3;                  // table state
    bytes[4 + 96 + 4] = 0xFF;           // record count
    NEVLoadMostUpdatedRecord(fields, records, bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(fields.LastAutoIncValues()[0], 9);
    EXPECT_EQ(records.TableState(), 3);
    EXPECT_EQ(records.RecordCount(), 255);

    // Twelve fields need 108 bytes, so a size of 50 is refused. Below, a count of 255 would need
    // 2040 bytes for the last values alone, so the count has to be checked against the size before
    // it is used.
    EXPECT_EQ(NativeErrorOf([&] { NEVLoadMostUpdatedRecord(fields, records, bytes.data(), 50); }), 20164);
    bytes[0] = 0xFF;  // a count far beyond the data
    EXPECT_EQ(NativeErrorOf([&] { NEVLoadMostUpdatedRecord(fields, records, bytes.data(), int32_t(bytes.size())); }),
              20164);
}

TEST(ConstraintManager, LinkNameAndDerive) {
    const auto tables = BuildTemplateTables();
    const TNEVTableMetadata& event = *tables[2].Metadata;
    TNEVBaseConstraintManager manager(nullptr, event.FieldDefs(), event.IndexDefs());
    manager.SetTableName("Event");
    int32_t next = 100;
    manager.SetObjectIDSource([&] { return next++; });

    TNEVIndexDef primary;
    // Event's index definitions do not contain this index, which is what LinkObjectIds runs into
    // further down.
    primary.SetName("PK");
    primary.SetObjectID(90);
    primary.SetPrimary(true);
    primary.AddColumn("code");
    primary.AddColumn("name");
    TNEVConstraintDef* pk = manager.AddConstraintFromIndex(primary);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->ConstraintType(), ctPK);
    EXPECT_EQ(pk->Name(), "C_PK$code$name");
    EXPECT_EQ(pk->ObjectID(), 100);
    // The cast holds because a primary key is kept as a unique constraint with its own type value.
    // The column IDs are already filled in: 41 is Event's name field.
    EXPECT_EQ(static_cast<TNEVConstraintDefUnique*>(pk)->Columns[1].ColumnObjectID, 41);
    TNEVIndexDef plain;
    plain.AddColumn("code");
    EXPECT_EQ(manager.AddConstraintFromIndex(plain), nullptr);

    // a, b and c are references into the list and are used after more adds and a delete, so the
    // list must not move its elements.
    TNEVConstraintDefNotNull& a = manager.ConstraintDefs().AddNotNull();
    a.FColumnName = "name";
    TNEVConstraintDefNotNull& b = manager.ConstraintDefs().AddNotNull();
    b.FColumnName = "NAME";
    TNEVConstraintDefCheck& c = manager.ConstraintDefs().AddCheck();
    c.FColumnName = "code";
    manager.FillConstraintAutoNames();
    EXPECT_EQ(a.Name(), "$C_NotNull$Event$name");
    // rfind with position 0 tests the beginning only. The name differs from a's just by case, so
    // it may carry an ending that keeps the two apart.
    EXPECT_EQ(b.Name().rfind("$C_NotNull$Event$NAME", 0), 0u);
    EXPECT_EQ(c.Name(), "$C_Check$Event$code");

    // Names resolve to the open table's ids; a constraint on a missing index fails.
    EXPECT_EQ(NativeErrorOf([&] { manager.LinkObjectIds(); }), 30325);  // no index "PK" in Event
    manager.DeleteConstraintForIndexID(90);
    manager.LinkObjectIds();
    EXPECT_EQ(a.FColumnObjectID, 41);
    EXPECT_EQ(c.FColumnObjectID, 40);
    c.FColumnName = "gone";
    EXPECT_EQ(NativeErrorOf([&] { manager.LinkObjectId(c); }), 30027);

    TNEVConstraintDefUnique& unique = manager.ConstraintDefs().AddUnique();
    unique.FIndexName = "IndexCode";
    unique.Columns.push_back({"nothing", 0});
    EXPECT_EQ(NativeErrorOf([&] { manager.LinkObjectId(unique); }), 30332);
    EXPECT_EQ(NativeErrorOf([&] { manager.FillConstraintAutoNames(); }), 30038);  // an unnamed UNIQUE
}

}  // namespace
