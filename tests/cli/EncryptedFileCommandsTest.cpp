// info, dump and check of an encrypted desktop file: with --password-file
// they read it; without one they say the file is encrypted; with a wrong
// one they say the password is incorrect.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVTable.h"
#include "engine/storage/PageCiphers.h"
#include "tests/TempDir.h"
#include "job/JobTexts.h"
#include "tests/cli/CliRun.h"

namespace {

using testing_support::RunCli;

void WriteEncrypted(const std::string& path, const std::string& password) {
    NEVSetPageCipher(&NEVStandardPageCipher());
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("encrypted_cli");
    db.SetDatabaseFileName(path);
    db.Password = password;
    db.CryptoAlgorithm = craRijndael_256;
    db.SilentMode = true;
    db.CreateDatabase();
    db.Open();
    auto t = std::make_unique<TNEVTable>();
    t->DatabaseName = "encrypted_cli";
    t->SessionName = "Default";
    t->SetTableName("players");
    t->AdvFieldDefs.AddFieldDef("code", aftInteger);
    t->AdvFieldDefs.AddFieldDef("name", aftString, 40);
    t->CreateTable();
    t->Open();
    t->Append();
    t->FieldByName("code").SetAsLargeInt(7);
    t->FieldByName("name").SetAsWideString(u"Иванов");
    t->Post();
    t->Close();
    db.Close();
}

TEST(EncryptedFileCommands, InfoDumpAndCheckTakeAPasswordFileAndSayWhenOneIsMissing) {
    testing_support::TempDir dir;
    const std::string path = dir.File("secret.bbp");
    const std::string password = "Пароль-7";
    WriteEncrypted(path, password);
    std::ofstream(dir.File("right")) << password << "\n";
    std::ofstream(dir.File("wrong")) << "guess\n";

    const std::vector<std::vector<std::string>> commands = {
        {"info", path}, {"dump", path, "--table", "players"}, {"check", path}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const auto missing = RunCli(command);
        EXPECT_EQ(missing.status, 1);
        EXPECT_NE(missing.err.find(baselift::texts::EncryptedWithoutPassword(path)),
                  std::string::npos)
            << missing.err;

        auto withWrong = command;
        withWrong.insert(withWrong.end(), {"--password-file", dir.File("wrong")});
        const auto wrong = RunCli(withWrong);
        EXPECT_EQ(wrong.status, 1);
        EXPECT_NE(wrong.err.find("incorrect password"), std::string::npos) << wrong.err;

        auto withRight = command;
        withRight.insert(withRight.end(), {"--password-file", dir.File("right")});
        const auto right = RunCli(withRight);
        EXPECT_EQ(right.err.find("incorrect password"), std::string::npos) << right.err;
        EXPECT_EQ(right.err.find("is encrypted"), std::string::npos) << right.err;
        EXPECT_EQ(right.status, 0) << right.err << right.out;
        EXPECT_EQ(right.err.find(password), std::string::npos) << "the password is never printed";
        if (command[0] == "dump") {
            EXPECT_NE(right.out.find("Иванов"), std::string::npos) << right.out;
        }
        if (command[0] == "info") {
            EXPECT_NE(right.out.find("players"), std::string::npos) << right.out;
        }
    }
}

// The key is made from the password's code-page form: a refused password
// with characters the code page cannot hold says so (they all read as '?').
TEST(EncryptedFileCommands, ARefusedPasswordWithCharactersOutsideTheCodePageSaysSo) {
    testing_support::TempDir dir;
    const std::string path = dir.File("secret.bbp");
    WriteEncrypted(path, "Пароль-7");
    std::ofstream(dir.File("outside")) << "Pässwört\n";
    std::ofstream(dir.File("inside")) << "Пароль-8\n";
    const auto outside = RunCli({"info", path, "--password-file", dir.File("outside")});
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.err.find("incorrect password"), std::string::npos) << outside.err;
    EXPECT_NE(outside.err.find("code page (windows-1251) cannot hold"), std::string::npos) << outside.err;
    const auto inside = RunCli({"info", path, "--password-file", dir.File("inside")});
    EXPECT_EQ(inside.status, 1);
    EXPECT_NE(inside.err.find("incorrect password"), std::string::npos) << inside.err;
    EXPECT_EQ(inside.err.find("cannot hold"), std::string::npos) << inside.err;
}


// The pages of direct-access files (the sessions list, each table's locks)
// are written clear in an encrypted file, and every other page that is not
// part of the free-space map encrypted; check reads both kinds as they are
// and finds nothing wrong.
TEST(EncryptedFileCommands, CheckReadsTheClearPagesOfDirectAccessFiles) {
    testing_support::TempDir dir;
    const std::string path = dir.File("secret.bbp");
    WriteEncrypted(path, "Пароль-7");
    std::ofstream(dir.File("right")) << "Пароль-7\n";
    const auto check = RunCli({"check", path, "--password-file", dir.File("right")});
    EXPECT_EQ(check.status, 0) << check.err << check.out;

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Pages 0 and 1 (free-space map, never encrypted) begin with their signature.
    const size_t kFirstPage = bytes.find("NEVP");
    ASSERT_NE(kFirstPage, std::string::npos);
    const size_t kPageSize = bytes.find("NEVP", kFirstPage + 1) - kFirstPage;
    ASSERT_EQ(kPageSize, 4096u);
    int clear = 0, encrypted = 0;
    for (size_t at = kFirstPage; at + kPageSize <= bytes.size(); at += kPageSize) {
        const auto type = uint16_t(uint8_t(bytes[at + 8]) | uint8_t(bytes[at + 9]) << 8);
        const auto cipher = uint8_t(bytes[at + 20]);
        if (type == 5 || type == 7) {
            EXPECT_EQ(cipher, 0) << "direct-access page at " << at;
            ++clear;
        } else if (type != 2 && type != 3 && type != 0) {  // the free-space map is never encrypted
            EXPECT_NE(cipher, 0) << "page of type " << type << " at " << at;
            ++encrypted;
        }
    }
    EXPECT_GE(clear, 2) << "the sessions list and the table's locks";
    EXPECT_GT(encrypted, 0);
}

}  // namespace
