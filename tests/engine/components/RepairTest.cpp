// Repair of a desktop file whose last batch of writes was cut off: what
// could be read is copied into a new file, what was lost is in the log,
// and the damaged file is kept under a backup name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/NEVErrorExpect.h"
#include "desktop/DesktopInspection.h"
#include "desktop/EngineDesktopStore.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVDatabaseRepair.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVTable.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskFormat.h"
#include "engine/storage/PageCiphers.h"
#include "platform/PasswordFile.h"
#include "tests/TempDir.h"
#include "tests/engine/components/ComponentsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using baselift::EngineDesktopStore;
using baselift::FieldValue;

// CutOffFile compares and copies blocks of this size, so it has to match the template file that
// the fixture works on.
constexpr size_t kPageSize = 4056;  // the template's
// Pages follow one another from here without gaps: page k starts at 380 + k * 4056, so page 2
// starts at byte 8492. What lies below is the header, which the page loops leave alone.
constexpr size_t kFirstPage = 380;
// The offset of one header byte that tells whether a batch of writes was completed. Setting it to
// the in-progress value is how these tests make a file look crashed.
constexpr size_t kWriteChangesStateAt = 42;

// Every record of every table, as text, read in physical order with the
// components. A value that cannot be read counts as null (what a repair
// makes of it, and `unreadable` counts it); a walk that fails ends its table.
std::map<std::string, std::multiset<std::string>> ReadAllRecords(const std::string& path, int* unreadable = nullptr) {
    // A multiset, because two records may have the same text and both have to be counted.
    std::map<std::string, std::multiset<std::string>> all;
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("repair_test_reader");
    db.SetDatabaseFileName(path);
    db.SilentMode = true;
    db.ReadOnly = true;
    db.Open();
    for (const std::string& name : db.GetTablesList()) {
        TNEVTable t;
        t.DatabaseName = "repair_test_reader";
        t.SetTableName(name);
        t.Open();
        // The entry is made before the walk, so a table that is empty, or whose walk fails at
        // once, is still in the map and is still looked for after a repair.
        auto& records = all[name];
        try {
            for (t.First(); !t.Eof(); t.Next()) {
                std::string text;
                for (size_t f = 0; f < t.FieldCount(); ++f) {
                    const TNEVField& field = t.Fields(f);
                    try {
                        if (field.IsNull()) {
                            text += "<null>|";
                        } else if (field.IsBlob()) {
                            // The value is read completely before anything is added to the text,
                            // so a read that throws leaves no half value behind and the handler
                            // below can put the null mark in its place.
                            const std::vector<uint8_t> bytes = field.AsBytes();
                            text += std::string(bytes.begin(), bytes.end()) + "|";
                        } else {
                            const std::u16string s = field.AsWideString();
                            // Each UTF-16 unit becomes its decimal number, so u"x1" gives
                            // "120,49,|". An empty text gives just "|", which keeps it apart from
                            // a null.
                            for (char16_t c : s) text += std::to_string(int(c)) + ",";
                            text += "|";
                        }
                    } catch (const std::exception&) {
                        text += "<null>|";
                        if (unreadable) ++*unreadable;
                    }
                }
                records.insert(text);
            }
        } catch (const std::exception&) {
            // A walk that breaks off counts as one, however many records it did not reach; those
            // read before it stay in the set.
            if (unreadable) ++*unreadable;
        }
        t.Close();
    }
    db.Close();
    return all;
}

// What a structural check asks of a table: every index order and the
// physical order show the table's record count.
void ExpectConsistent(const std::string& path) {
    // The raw bytes are taken before the database is opened, so the state byte is checked as the
    // repair or compaction left it and not as an open leaves it.
    const std::string bytes = testing_support::ReadAll(path);
    // Guards the index in the next line. A failure returns from this helper only; the calling test
    // goes on.
    ASSERT_GT(bytes.size(), kWriteChangesStateAt);
    EXPECT_EQ(uint8_t(bytes[kWriteChangesStateAt]), kNEVWriteChangesDone);
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("repair_test_check");
    db.SetDatabaseFileName(path);
    db.SilentMode = true;
    db.Open();
    for (const std::string& name : db.GetTablesList()) {
        TNEVTable t;
        t.DatabaseName = "repair_test_check";
        t.SetTableName(name);
        t.Open();
        const int64_t count = t.RecordCount();
        // The empty name stands for the physical order. The index names are collected before the
        // table is closed, as each order then gets its own open.
        std::vector<std::string> orders{""};
        for (const auto& index : t.AdvIndexDefs) orders.push_back(index.Name);
        t.Close();
        for (const std::string& order : orders) {
            t.SetIndexName(order);
            t.Open();
            int64_t walked = 0;
            // An index that lacks an entry or holds one too many shows up as a walk shorter or
            // longer than the record count.
            for (t.First(); !t.Eof(); t.Next()) ++walked;
            EXPECT_EQ(walked, count) << name << " in order '" << order << "'";
            t.Close();
        }
    }
    db.Close();
}

// Adds the games and players numbered from `from` up to but not including `to`, so calls with 0,
// 60 and 60, 90 join without repeating a number. Each value follows from i: game 60 has w_name 4,
// a name ending in 20 letters and a BLOB of 980 bytes that all hold 60.
void AddGames(const std::string& path, int from, int to) {
    EngineDesktopStore store;
    store.SetFileName(path);
    store.Open();
    auto& games = store.OpenTable("BParty", "IndexNomer");
    for (int i = from; i < to; ++i) {
        games.Append();
        games.SetValue("nomer", FieldValue::Integer(i));
        games.SetValue("w_name", FieldValue::Integer(i % 7));
        games.SetValue("kom_name", FieldValue::Text(u"Партия " + std::u16string(size_t(i % 40), u'ж')));
        games.SetValue("Pos_mas", FieldValue::Blob(baselift::Bytes(size_t(200 + i * 13), uint8_t(i))));
        games.Post();
    }
    auto& players = store.OpenTable("p_name", "IndexCode");
    for (int i = from; i < to; ++i) {
        players.Append();
        players.SetValue("code", FieldValue::Integer(i));
        const std::string no = std::to_string(i);
        players.SetValue("name", FieldValue::Text(u"Игрок " + std::u16string(no.begin(), no.end())));
        players.Post();
    }
    // Callers read the raw bytes of the file straight after this call, so the store has to be
    // closed by then.
    store.Close();
}

// Google Test builds a new fixture for each test, so no test sees the games or the damage of
// another.
class RepairTest : public ::testing::Test {
protected:
    void SetUp() override { NEVSetPageCipher(&NEVStandardPageCipher()); }

    // A file as a crash leaves it: its header marks a batch of writes in
    // progress, and of the pages that the batch changed only the first
    // `writtenShare` (in page order, as a commit writes them) reached the file.
    std::string CutOffFile(double writtenShare) {
        // The file is captured twice, with 60 games and with 90. The difference between the two is
        // the batch whose writing gets cut off.
        AddGames(file.Path(), 0, 60);
        const std::string before = testing_support::ReadAll(file.Path());
        AddGames(file.Path(), 60, 90);
        const std::string after = testing_support::ReadAll(file.Path());
        std::string cut = before;
        // Apart from this byte the header stays that of the older file, since the list of changed
        // pages starts at kFirstPage.
        cut[kWriteChangesStateAt] = char(kNEVWriteChangesInProgress);
        std::vector<size_t> changed;
        // A page counts as changed if it differs or reaches past the end of the old file. The size
        // test comes first because comparing from an offset beyond the end would throw. With an
        // old file of 40940 bytes, which is 10 pages, page 10 is new and is listed without being
        // compared.
        for (size_t at = kFirstPage; at + kPageSize <= after.size(); at += kPageSize)
            if (at + kPageSize > before.size() || before.compare(at, kPageSize, after, at, kPageSize) != 0)
                changed.push_back(at);
        // The fraction is dropped: of 7 changed pages a share of 0.5 writes 3.
        const size_t written = size_t(double(changed.size()) * writtenShare);
        // The file gets its new length even where pages were not written, so added pages that were
        // lost read as zeros. Without this, replacing a page beyond the old end would throw.
        if (cut.size() < after.size()) cut.resize(after.size(), '\0');
        for (size_t k = 0; k < written; ++k) cut.replace(changed[k], kPageSize, after, changed[k], kPageSize);
        // The damaged copy gets its own name, so file.Path() remains the complete file with both
        // batches.
        const std::string path = file.Dir().File("crashed.bbp");
        testing_support::WriteAll(path, cut);
        return path;
    }

    testing_support::TemplateFile file;
};

TEST_F(RepairTest, ACutOffCommitIsRepairedKeepingEveryReadableRecordAndTheDamagedFile) {
    const std::string path = CutOffFile(0.5);
    const std::string damaged = testing_support::ReadAll(path);
    int unreadable = 0;
    const auto readable = ReadAllRecords(path, &unreadable);
    testing_support::WriteAll(path, damaged);  // whatever the reader did, the file as the crash left it

    EXPECT_FALSE(baselift::cli::CheckDesktopFile(path).empty()) << "the damaged file has findings";
    // The check also worked on this path, so the bytes are put back once more; the backup is
    // compared with them below.
    testing_support::WriteAll(path, damaged);
    const std::string log = NEVRepairDatabaseFile(path);
    SCOPED_TRACE(log);

    EXPECT_EQ(testing_support::ReadAll(path + ".bak"), damaged) << "the damaged file is kept untouched";
    EXPECT_NE(log.find("The damaged database file is kept as '" + path + ".bak'."), std::string::npos);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    ExpectConsistent(path);
    EXPECT_EQ(baselift::cli::CheckDesktopFile(path), std::vector<std::string>{}) << "check finds nothing";
    const auto repaired = ReadAllRecords(path);
    for (const auto& [table, records] : readable) {
        ASSERT_TRUE(repaired.count(table)) << table;
        const auto& copied = repaired.at(table);
        // Multisets iterate in sorted order, as std::includes requires, and repeats count: two
        // equal readable records need two equal copies. The repaired table may hold more than
        // could be read, but not less.
        EXPECT_TRUE(std::includes(copied.begin(), copied.end(), records.begin(), records.end()))
            << "table " << table << ": " << records.size() << " readable, " << copied.size() << " copied";
    }
    // A lower bound, since the template may bring games of its own and part of the second batch
    // may be readable.
    EXPECT_GE(readable.at("BParty").size(), 60u) << "the records committed before the crash";
    // The cut left values that cannot be read; each is a line of the log.
    EXPECT_GT(unreadable, 0);
    EXPECT_NE(log.find("was copied with Null value due to error: "), std::string::npos);
}

TEST_F(RepairTest, WhatARepairLostIsCountedAndThePermissionBitsStay) {
    const std::string path = CutOffFile(0.5);
    // These bits replace the ones the file had. The repair puts a new file under the old name, so
    // they last only if it carries them over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TNEVRepairLosses losses;
    const std::string log = NEVRepairDatabaseFile(path, "", losses);
    EXPECT_FALSE(losses.None()) << log;
    EXPECT_GT(losses.Values + losses.Records, 0) << log;
    EXPECT_NE(log.find("The repair lost data (" + losses.Summary() + ")"), std::string::npos) << log;
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A file that only needs its crash marker cleared loses nothing.
    std::string marked = testing_support::ReadAll(file.Path());
    // CutOffFile damaged only its copy, so this file is whole and the marker is the one thing
    // wrong with it.
    marked[kWriteChangesStateAt] = char(kNEVWriteChangesInProgress);
    testing_support::WriteAll(file.Path(), marked);
    TNEVRepairLosses none;
    NEVRepairDatabaseFile(file.Path(), "", none);
    EXPECT_TRUE(none.None()) << none.Summary();
}

TEST_F(RepairTest, TheBackupNameReplacesNoFile) {
    const std::string path = CutOffFile(0.5);
    // Asking for the name does not take it: the same call gives another answer below only because
    // the test has written files under the first two names.
    EXPECT_EQ(NEVRepairBackupFileName(path), path + ".bak");
    testing_support::WriteAll(path + ".bak", "older backup");
    testing_support::WriteAll(path + ".1.bak", "another one");
    EXPECT_EQ(NEVRepairBackupFileName(path), path + ".2.bak");

    const std::string damaged = testing_support::ReadAll(path);
    const std::string log = NEVRepairDatabaseFile(path);
    EXPECT_NE(log.find("kept as '" + path + ".2.bak'"), std::string::npos) << log;
    EXPECT_EQ(testing_support::ReadAll(path + ".bak"), "older backup");
    EXPECT_EQ(testing_support::ReadAll(path + ".1.bak"), "another one");
    EXPECT_EQ(testing_support::ReadAll(path + ".2.bak"), damaged);
}

TEST_F(RepairTest, CompactionKeepsEverythingOrFailsLeavingTheFileAsItWas) {
    // The numbers start at 100 because CutOffFile later adds 0 to 89 to this same file, and the
    // two ranges must not meet.
    AddGames(file.Path(), 100, 140);
    const auto before = ReadAllRecords(file.Path());
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("compact_test");
    db.SetDatabaseFileName(file.Path());
    db.SilentMode = true;
    db.CompactDatabase();
    // Equality, where the repair test asks only for inclusion: a compaction may neither drop a
    // record nor add one.
    EXPECT_EQ(ReadAllRecords(file.Path()), before);
    ExpectConsistent(file.Path());
    EXPECT_FALSE(fs::exists(file.Path() + ".bak")) << "nothing was lost, nothing to keep";
    EXPECT_FALSE(fs::exists(file.Path() + ".tmp"));

    // A damaged file cannot be compacted: the first error stops the copy.
    const std::string path = CutOffFile(0.5);
    TNEVDatabase damaged;
    damaged.SetSessionName("Default");
    damaged.SetDatabaseName("compact_damaged");
    damaged.SetDatabaseFileName(path);
    damaged.SilentMode = true;
    try {
        damaged.CompactDatabase();
        ADD_FAILURE() << "a damaged file was compacted";
    } catch (const ENEVException& e) {
        // The text that a repair writes to its log as a line comes here as the message of the
        // exception, because a compaction accepts no loss.
        EXPECT_EQ(e.NativeError(), 30497);
        EXPECT_NE(std::string(e.what()).find("was copied with Null value due to error"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // A connected database is refused.
    db.Open();
    EXPECT_THROW(db.CompactDatabase(), EDatabaseError);
    EXPECT_THROW(db.RepairDatabase(), EDatabaseError);
}

TEST_F(RepairTest, AStopAskedForByTheUserFailsTheRepairAndKeepsTheFile) {
    const std::string path = CutOffFile(0.5);
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("repair_stop");
    db.SetDatabaseFileName(path);
    db.SilentMode = true;
    std::vector<int> seen;
    db.OnRepairProgress = [&](TNEVDatabase&, int percent) {
        seen.push_back(percent);
        // Returning false asks for the stop, so 49 lets the repair run on and 50 is the first
        // value that ends it.
        return percent < 50;
    };
    try {
        db.RepairDatabase();
        ADD_FAILURE() << "a stopped repair succeeded";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30496);
        EXPECT_NE(std::string(e.what()).find("Terminated by User."), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    // Equal neighbours pass: the percentage may repeat but not go back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Progress runs from 0 to 100 over the tables when nobody stops it.
    seen.clear();
    db.OnRepairProgress = [&](TNEVDatabase&, int percent) {
        seen.push_back(percent);
        return true;
    };
    // The same file can be repaired now because the stopped attempt left it in place.
    db.RepairDatabase();
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(RepairTest, AnEncryptedFileIsRepairedWithItsPasswordFromAFile) {
    const std::string path = file.Dir().File("secret.bbp");
    {
        TNEVDatabase db;
        db.SetSessionName("Default");
        db.SetDatabaseName("repair_secret_create");
        db.SetDatabaseFileName(path);
        db.Password = "Schlüssel";
        db.CryptoAlgorithm = craTwofish_256;
        db.SilentMode = true;
        db.CreateDatabase();
        db.Open();
        TNEVTable t;
        t.DatabaseName = "repair_secret_create";
        t.SetTableName("notes");
        t.AdvFieldDefs.AddFieldDef("id", aftInteger);
        t.AdvFieldDefs.AddFieldDef("text", aftString, 40);
        t.CreateTable();
        t.Open();
        for (int i = 0; i < 25; ++i) {
            t.Append();
            t.FieldByName("id").SetAsLargeInt(i);
            t.FieldByName("text").SetAsWideString(u"SECRET-NOTE");
            t.Post();
        }
        t.Close();
        db.Close();
    }
    std::string bytes = testing_support::ReadAll(path);
    // The state byte is set and later compared raw, as it is stored in clear even in an encrypted
    // file.
    bytes[kWriteChangesStateAt] = char(kNEVWriteChangesInProgress);
    testing_support::WriteAll(path, bytes);

    const std::string passwordFile = file.Dir().File("password.txt");
    // Only the first line is the password, without its CR LF. The repair further down succeeds
    // only if the reader strips both.
    testing_support::WriteAll(passwordFile, "Schlüssel\r\nnot part of it\n");
    // The wrong password comes first, while there is no backup yet and the bytes are known; after
    // a successful repair the two checks below would mean nothing.
    EXPECT_NEV_ERROR_CODE(NEVRepairDatabaseFile(path, "wrong"), 30445);
    EXPECT_FALSE(fs::exists(path + ".bak")) << "a repair that never opened the file keeps no copy";
    EXPECT_EQ(testing_support::ReadAll(path), bytes);
    const std::string log = NEVRepairDatabaseFile(path, platform::ReadPasswordFile(passwordFile));
    EXPECT_EQ(log.find("Schlüssel"), std::string::npos) << "the log names no password";

    const std::string repaired = testing_support::ReadAll(path);
    EXPECT_EQ(repaired.find("SECRET-NOTE"), std::string::npos) << "the repaired file is encrypted too";
    // The file names its algorithm at byte 78, and the copy has to keep the one chosen at
    // creation.
    EXPECT_EQ(uint8_t(repaired[76 + 2]), craTwofish_256);
    EXPECT_EQ(uint8_t(repaired[kWriteChangesStateAt]), kNEVWriteChangesDone);
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("repair_secret_read");
    db.SetDatabaseFileName(path);
    db.Password = "Schlüssel";
    db.SilentMode = true;
    db.Open();
    TNEVTable t;
    t.DatabaseName = "repair_secret_read";
    t.SetTableName("notes");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 25);
    // All 25 notes have the same text, so it does not matter which record the open stands on.
    EXPECT_EQ(t.FieldByName("text").AsWideString(), u"SECRET-NOTE");

    // A missing file is an error and is not taken for an empty password.
    EXPECT_THROW(platform::ReadPasswordFile(file.Dir().File("missing.txt")), std::runtime_error);
}

// The questions of an open, recorded.
class RecordingDialogs : public TNEVDatabaseDialogs {
public:
    // Gives no password and records nothing, so a call would not show in `events`.
    bool AskPassword(const std::string&, bool, std::string&) override { return false; }
    bool AskRepair() override {
        events.push_back("repair?");
        return true;
    }
    void ShowOldFormat() override { events.push_back("old format"); }
    void ShowRepairLog(const std::string& text) override {
        events.push_back("log");
        log = text;
    }
    void ShowWait() override { events.push_back("wait"); }
    bool WaitProgress(int percent) override {
        // Kept apart from `events`, because the number of progress calls varies while the order of
        // the windows is compared exactly.
        progress.push_back(percent);
        return true;
    }
    void CloseWait() override { events.push_back("close wait"); }

    std::vector<std::string> events;
    std::vector<int> progress;
    std::string log;
};

TEST_F(RepairTest, OpeningACutOffFileOffersTheRepairWithAWaitWindowAndShowsItsLog) {
    const std::string path = CutOffFile(0.5);
    RecordingDialogs dialogs;
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("repair_on_open");
    db.SetDatabaseFileName(path);
    // SilentMode stays off here, unlike in the other tests, so that the open puts its questions to
    // these dialogs.
    db.SetDialogs(&dialogs);
    db.Open();
    EXPECT_TRUE(db.Connected());
    // The log is shown only after the wait window is closed.
    EXPECT_EQ(dialogs.events, (std::vector<std::string>{"repair?", "wait", "close wait", "log"}));
    ASSERT_FALSE(dialogs.progress.empty());
    EXPECT_EQ(dialogs.progress.back(), 100);
    EXPECT_NE(dialogs.log.find("kept as '" + path + ".bak'"), std::string::npos);
    db.Close();
    ExpectConsistent(path);
}

TEST_F(RepairTest, DamagedFilesAreRepairedIntoConsistentFilesOrRefusedWithAnError) {
    const std::string cut = testing_support::ReadAll(CutOffFile(0.5));
    // The seed is fixed and the standard defines the numbers of mt19937, so each run makes the
    // same damage and a failing round can be repeated.
    std::mt19937 random(20261220);
    int repaired = 0, refused = 0;
    for (int round = 0; round < 12; ++round) {
        std::string damaged = cut;
        if (round % 3 == 0) {
            // Rounds 0, 3, 6 and 9 cut the end off, keeping the header and 50 to 89 percent of the
            // rest: of 100000 page bytes and a draw of 25, 75000 stay and the file is 75380 bytes
            // long.
            damaged.resize(kFirstPage + (damaged.size() - kFirstPage) * size_t(50 + random() % 40) / 100);
        } else {
            // The other rounds overwrite up to 12 single bytes. The offset starts at kFirstPage,
            // so the header keeps its in-progress mark.
            for (int k = 0; k < 12; ++k) damaged[kFirstPage + random() % (damaged.size() - kFirstPage)] = char(random());
        }
        // Each round has its own name, so the backup of an earlier round never pushes this one on
        // to a numbered name.
        const std::string path = file.Dir().File("damaged" + std::to_string(round) + ".bbp");
        testing_support::WriteAll(path, damaged);
        SCOPED_TRACE("round " + std::to_string(round));
        try {
            const std::string log = NEVRepairDatabaseFile(path);
            ++repaired;
            EXPECT_EQ(baselift::cli::CheckDesktopFile(path), std::vector<std::string>{}) << log;
            EXPECT_EQ(testing_support::ReadAll(path + ".bak"), damaged);
        } catch (const std::exception& e) {
            ++refused;
            EXPECT_NE(std::string(e.what()), "");
            EXPECT_TRUE(fs::exists(path));
            // A refusal may leave no half-made copy behind.
            EXPECT_FALSE(fs::exists(path + ".tmp"));
        }
    }
    // The repaired count goes up before the checks that follow it, so an exception from one of
    // them would count its round twice and break this sum.
    EXPECT_EQ(repaired + refused, 12);
    // Without this the test would also pass if the repair refused all the files.
    EXPECT_GT(repaired, 0);
}

}  // namespace
