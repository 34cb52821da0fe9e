// Encrypted desktop files through the components: every cipher code
// creates a file, opens it again with its password, refuses another one
// with 30445, and keeps no clear record data, BLOB or table name in the file.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVTable.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/storage/PageCiphers.h"
#include "tests/TempDir.h"

namespace {

// Codes run from 0 to kRecords - 1, so the highest code in the file is 39.
constexpr int kRecords = 40;
constexpr const char* kMarker = "CLEAR-RECORD-TEXT";
constexpr const char* kMemoMarker = "CLEAR-MEMO-TEXT";
constexpr const char* kTableName = "secret_players";

// Widens byte by byte, which is a true conversion for ASCII alone; a UTF-8 character of two bytes
// would turn into two wrong UTF-16 units.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class EncryptedFileTest : public ::testing::Test {
protected:
    // Other suites install stand-in ciphers; these tests need the real ones.
    void SetUp() override { NEVSetPageCipher(&NEVStandardPageCipher()); }

    // Has to run before CreateDatabase or Open, which use these settings. The name must be the one
    // given to Table, since a table finds its database by session and database name.
    static void Configure(TNEVDatabase& db, const std::string& name, const std::string& path,
                          const std::string& password, TNEVCryptoAlgorithm code) {
        db.SetSessionName("Default");
        db.SetDatabaseName(name);
        db.SetDatabaseFileName(path);
        db.Password = password;
        db.CryptoAlgorithm = code;
        db.SilentMode = true;
    }

    // Returns a closed table. Write still has to add the definitions and call CreateTable, while
    // the reading tests open what the file already holds.
    std::unique_ptr<TNEVTable> Table(const std::string& databaseName) {
        auto t = std::make_unique<TNEVTable>();
        t->DatabaseName = databaseName;
        t->SessionName = "Default";
        t->SetTableName(kTableName);
        return t;
    }

    // A file with one table of kRecords records, each with the marker texts.
    void Write(const std::string& path, const std::string& password, TNEVCryptoAlgorithm code) {
        TNEVDatabase db;
        Configure(db, "encrypted_write", path, password, code);
        // Fixed before the file is created, because the tampering test steps through the file in
        // pages of 1024 bytes and would miss the page headers with another size.
        db.PageSize = 1024;
        db.CreateDatabase();
        db.Open();
        {
            auto t = Table("encrypted_write");
            t->AdvFieldDefs.AddFieldDef("code", aftInteger);
            t->AdvFieldDefs.AddFieldDef("name", aftString, 60);
            t->AdvFieldDefs.AddFieldDef("notes", aftMemo);
            t->AdvIndexDefs.AddIndexDef("ByCode", {"code"}, true);
            t->CreateTable();
            t->Open();
            for (int i = 0; i < kRecords; ++i) {
                t->Append();
                t->FieldByName("code").SetAsLargeInt(i);
                t->FieldByName("name").SetAsWideString(U16(kMarker + std::to_string(i)));
                t->FieldByName("notes").SetAsWideString(U16(std::string(300, 'x') + kMemoMarker));
                t->Post();
            }
            t->Close();
        }
        db.Close();
    }

    testing_support::TempDir dir;
};

// The control for the next test: the same searches must succeed on a clear file. If the texts were
// stored as UTF-16, zero bytes would split the markers and their absence from an encrypted file
// would prove nothing.
TEST_F(EncryptedFileTest, AClearFileHoldsTheMarkersTheEncryptedOnesMustHide) {
    const std::string path = dir.File("clear.bbp");
    Write(path, "", craRijndael_128);
    const std::string bytes = testing_support::ReadAll(path);
    EXPECT_NE(bytes.find(kMarker), std::string::npos);
    EXPECT_NE(bytes.find(kMemoMarker), std::string::npos);
    EXPECT_NE(bytes.find(kTableName), std::string::npos);
}

TEST_F(EncryptedFileTest, EveryCipherCodeOpensWithItsPasswordOnlyAndHidesTheRecords) {
    for (TNEVCryptoAlgorithm code : {craRijndael_128, craRijndael_256, craDES_Single, craDES_Triple, craBlowfish,
                                     craTwofish_128, craTwofish_256, craSquare}) {
        SCOPED_TRACE("cipher code " + std::to_string(int(code)));
        const std::string password = "Kennwort " + std::to_string(int(code));
        const std::string path = dir.File("secret" + std::to_string(int(code)) + ".bbp");
        Write(path, password, code);

        const std::string bytes = testing_support::ReadAll(path);
        // The header is read here without a password, so its flag and cipher code stay clear in an
        // encrypted file; an open can thus learn the cipher first.
        EXPECT_EQ(uint8_t(bytes[43]), 0xFF) << "header Encrypted";
        EXPECT_EQ(uint8_t(bytes[76 + 2]), code) << "CryptoAlgorithm";
        EXPECT_EQ(bytes.find(kMarker), std::string::npos);
        EXPECT_EQ(bytes.find(kMemoMarker), std::string::npos);
        EXPECT_EQ(bytes.find(kTableName), std::string::npos);
        EXPECT_EQ(bytes.find(password), std::string::npos) << "the password is not stored";

        // The right password, whatever cipher the component was set to: the
        // file's own code is used and read back.
        {
            TNEVDatabase db;
            Configure(db, "encrypted_read", path, password, craRijndael_128);
            db.Open();
            EXPECT_EQ(db.CryptoAlgorithm, code);
            auto t = Table("encrypted_read");
            t->SetIndexName("ByCode");
            t->Open();
            EXPECT_EQ(t->RecordCount(), kRecords);
            // The last record in ByCode order has code 39, so the expected name is
            // CLEAR-RECORD-TEXT39.
            t->Last();
            EXPECT_EQ(t->FieldByName("name").AsWideString(), U16(kMarker + std::to_string(kRecords - 1)));
            EXPECT_EQ(t->FieldByName("notes").AsWideString(), U16(std::string(300, 'x') + kMemoMarker));
            t->Close();
            db.Close();
        }
        // A wrong one: 30445, and the component stays disconnected.
        TNEVDatabase db;
        // Differs from the right password by one added character, so a check that compared a
        // prefix alone would let it through.
        Configure(db, "encrypted_wrong", path, password + "!", code);
        try {
            db.Open();
            ADD_FAILURE() << "a wrong password opened the file";
        } catch (const ENEVException& e) {
            EXPECT_EQ(e.NativeError(), 30445);
            EXPECT_NE(std::string(e.what()).find("Cannot open database - incorrect password"), std::string::npos);
            EXPECT_EQ(std::string(e.what()).find(password), std::string::npos) << "the message names no password";
        }
        EXPECT_FALSE(db.Connected());
    }
}

TEST_F(EncryptedFileTest, AChangedByteOfAnEncryptedPageFailsItsChecksum) {
    const std::string path = dir.File("tampered.bbp");
    Write(path, "Kennwort", craRijndael_256);
    std::string bytes = testing_support::ReadAll(path);
    // The first record page (page type 10 at offset 8 of the clear page header).
    const size_t pageSize = 1024;
    size_t at = 0;
    int32_t pageNo = -1;
    // Pages follow the first 380 bytes, so page 3 starts at 380 + 3 * 1024 = 3452. The two bytes
    // tested are the 16-bit type 10, low byte first.
    for (size_t p = 380; p + pageSize <= bytes.size(); p += pageSize)
        if (uint8_t(bytes[p + 8]) == 10 && bytes[p + 9] == 0) {
            at = p;
            pageNo = int32_t((p - 380) / pageSize);
            break;
        }
    // A page offset is at least 380, so 0 means that none was found; going on would change a byte
    // of the file header instead.
    ASSERT_GT(at, 0u);
    EXPECT_EQ(uint8_t(bytes[at + 20]), craRijndael_256) << "the page's cipher code";
    // Flipping one bit is sure to change the byte, whatever the cipher produced. Offset 140 leaves
    // the type at 8 and the cipher code at 20 as they were.
    bytes[at + 40 + 100] = char(bytes[at + 40 + 100] ^ 0x01);
    testing_support::WriteAll(path, bytes);

    TNEVDatabase db;
    Configure(db, "encrypted_tampered", path, "Kennwort", craRijndael_256);
    // This open must succeed, as the damage is in a record page; an exception here falls outside
    // the try block and fails the test.
    db.Open();
    auto t = Table("encrypted_tampered");
    try {
        // Either the open or the walk may be the first to read the changed page, so both are
        // inside the try block.
        t->Open();
        for (t->First(); !t->Eof(); t->Next()) {
        }
        ADD_FAILURE() << "a changed page was read";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30446) << e.what();
        EXPECT_NE(std::string(e.what()).find("Check CRC failed. PageNo: " + std::to_string(pageNo)), std::string::npos)
            << e.what();
    }
}

}  // namespace
