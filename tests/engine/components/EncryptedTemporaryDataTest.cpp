// A BLOB larger than the temporary stream's memory limit of an encrypted
// file never passes through a temporary file: its clear bytes stay in
// memory. With the temporary directory made unusable, a clear file's large
// BLOB fails to spill (10104), which shows the spill is really there, while
// the encrypted file's is written and read back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVTable.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/storage/PageCiphers.h"
#include "tests/TempDir.h"

namespace {

// TMPDIR pointing at a folder that does not exist, for the scope's life.
class NoTemporaryDirectory {
public:
    NoTemporaryDirectory() {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old, had_ = true;
        ::setenv("TMPDIR", "/nonexistent/baselift-no-temp", 1);
    }
    ~NoTemporaryDirectory() {
        if (had_) ::setenv("TMPDIR", saved_.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::string saved_;
    bool had_ = false;
};

std::u16string LargeText() {
    std::u16string text(3 * 1024 * 1024, u'x');  // 3 MiB, past the 1 MiB memory limit
    text += u"CLEAR-MEMO-TEXT";
    return text;
}

// Writes one record with a large memo and reads it back.
std::u16string RoundTrip(const std::string& path, const std::string& password) {
    NEVSetPageCipher(&NEVStandardPageCipher());
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("large_blob");
    db.SetDatabaseFileName(path);
    db.Password = password;
    db.CryptoAlgorithm = craRijndael_256;
    db.SilentMode = true;
    db.CreateDatabase();
    db.Open();
    auto t = std::make_unique<TNEVTable>();
    t->DatabaseName = "large_blob";
    t->SessionName = "Default";
    t->SetTableName("games");
    t->AdvFieldDefs.AddFieldDef("code", aftInteger);
    t->AdvFieldDefs.AddFieldDef("notes", aftMemo);
    t->CreateTable();
    t->Open();
    std::u16string read;
    {
        NoTemporaryDirectory noTemp;
        t->Append();
        t->FieldByName("code").SetAsLargeInt(1);
        t->FieldByName("notes").SetAsWideString(LargeText());
        t->Post();
        t->First();
        read = t->FieldByName("notes").AsWideString();
    }
    t->Close();
    db.Close();
    return read;
}

TEST(EncryptedTemporaryData, AnEncryptedFilesLargeBlobStaysInMemory) {
    testing_support::TempDir dir;
    EXPECT_EQ(RoundTrip(dir.File("secret.bbp"), "Kennwort"), LargeText());
    try {
        RoundTrip(dir.File("clear.bbp"), "");
        ADD_FAILURE() << "a clear file's large BLOB did not spill to the temporary directory";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10104) << e.what();
    }
}

}  // namespace
