// Field types the game schema does not use, through the dataset as a
// caller meets them: a GUID field created without a size holds its
// 38-character text, and the signed 8- and 16-bit autoincrement fields read
// back signed, refusing values outside their range (given or generated)
// with a native error of kind OutOfRange that names the range.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVTable.h"
#include "engine/foundation/NEVExcept.h"
#include "tests/TempDir.h"

namespace {

class FieldTypeRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.SetSessionName("Default");
        db.SetDatabaseName("field_types");
        db.SetDatabaseFileName(dir.File("types.bbp"));
        db.CreateDatabase();
    }
    std::unique_ptr<TNEVTable> Table(const std::string& name) {
        auto t = std::make_unique<TNEVTable>();
        t->DatabaseName = "field_types";
        t->SetTableName(name);
        return t;
    }
    testing_support::TempDir dir;
    TNEVDatabase db;
};

TEST_F(FieldTypeRangeTest, GuidWithoutSizeHoldsItsWholeText) {
    {
        auto t = Table("Things");
        t->AdvFieldDefs.AddFieldDef("id", aftGuid);  // no size given
        t->CreateTable();
    }
    const std::u16string guid = u"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
    ASSERT_EQ(guid.size(), 38u);
    auto t = Table("Things");
    t->Open();
    EXPECT_EQ(t->FieldByName("id").Size(), 38);
    t->Append();
    t->FieldByName("id").SetAsWideString(guid);
    t->Post();
    t->Close();
    t->Open();  // read back from the file
    t->First();
    EXPECT_EQ(t->FieldByName("id").AsWideString(), guid);
}

// The code and kind of a refused value, and its message.
struct Refusal {
    int32_t native = 0;
    platform::ErrorKind kind = platform::ErrorKind::Failure;
    std::string message;
};

template <typename F>
Refusal RefusalOf(F&& f) {
    try {
        f();
    } catch (const ENEVException& e) {
        return {e.NativeError(), e.Kind(), e.what()};
    } catch (const ENEVEngineError& e) {
        return {e.NativeError(), e.Kind(), e.what()};
    }
    ADD_FAILURE() << "nothing was refused";
    return {};
}

TEST_F(FieldTypeRangeTest, SignedAutoincrementsReadBackSignedAndRefuseWhatTheyCannotHold) {
    struct Case {
        TNEVAdvancedFieldType type;
        int64_t low, high;  // what the stored form holds
    };
    const Case cases[] = {{aftAutoIncShortint, INT8_MIN, INT8_MAX},
                          {aftAutoIncSmallint, INT16_MIN, INT16_MAX},
                          {aftAutoIncByte, 0, UINT8_MAX},
                          {aftAutoIncWord, 0, UINT16_MAX}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Counter" + std::to_string(n++);
        SCOPED_TRACE(name);
        {
            auto t = Table(name);
            t->AdvFieldDefs.AddFieldDef("n", c.type);
            t->CreateTable();
        }
        auto t = Table(name);
        t->Open();
        TNEVField& field = t->FieldByName("n");
        const int64_t given = c.low < 0 ? -5 : 7;
        t->Append();
        field.SetAsLargeInt(given);
        t->Post();
        EXPECT_EQ(field.AsLargeInt(), given);

        // Given values one past either end are refused, naming the range.
        const std::string range = "(" + std::to_string(c.low) + " to " + std::to_string(c.high) + ")";
        for (const int64_t outside : {c.low - 1, c.high + 1}) {
            t->Append();
            const Refusal r = RefusalOf([&] { field.SetAsLargeInt(outside); });
            EXPECT_NE(r.native, 0);
            EXPECT_EQ(r.kind, platform::ErrorKind::OutOfRange);
            EXPECT_NE(r.message.find(std::to_string(outside)), std::string::npos) << r.message;
            EXPECT_NE(r.message.find(range), std::string::npos) << r.message;
            t->Cancel();
        }

        // The counter follows the largest value given (signed) and stops at
        // the top of the range instead of wrapping.
        t->Append();
        field.SetAsLargeInt(c.high - 1);
        t->Post();
        t->Append();
        t->Post();  // generated: high
        EXPECT_EQ(field.AsLargeInt(), c.high);
        t->Append();
        const Refusal r = RefusalOf([&] { t->Post(); });
        EXPECT_NE(r.native, 0);
        EXPECT_EQ(r.kind, platform::ErrorKind::OutOfRange);
        EXPECT_NE(r.message.find(std::to_string(c.high + 1)), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(range), std::string::npos) << r.message;
        t->Cancel();
        EXPECT_EQ(t->RecordCount(), 3);

        t->Close();
        t->Open();  // read back from the file (the fields are made anew)
        t->First();
        EXPECT_EQ(t->FieldByName("n").AsLargeInt(), given);
        t->Close();
    }
}

}  // namespace
