// SQLite on a file this process holds, while another program swaps the
// names in its folder: the database and its journal are written through
// the held descriptors only, a link at either name is never written
// through, and a journal nobody here made is never played.
#include "mobile/HeldFileVfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "mobile/MobileTemplate.h"
#include "platform/HeldFile.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::TempDir;

// A connection through the held-file VFS (or the system's, for a plain look).
struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const std::string& path, bool held = true) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, held ? baselift::HeldFileVfs() : nullptr);
    }
    ~Connection() { sqlite3_close_v2(db); }
    int Exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    std::string Text(const std::string& sql) { return testing_support::FirstText(db, sql); }
};

std::unique_ptr<platform::HeldFile> Hold(const std::string& path, unsigned mode = 0600) {
    std::unique_ptr<platform::HeldFile> held;
    EXPECT_TRUE(platform::HeldFile::CreateNew(path, mode, &held).ok());
    return held;
}

TEST(HeldFileVfs, TheDatabaseIsWrittenThroughItsHeldFileWhateverItsNameLeadsTo) {
    TempDir dir;
    const std::string path = dir.File("games.bbpn.partial"), moved = dir.File("moved"), victim = dir.File("victim");
    testing_support::WriteAll(victim, "not for the converter");
    const auto held = Hold(path);
    // Another program renames the file away and puts a link in its place.
    fs::rename(path, moved);
    fs::create_symlink(victim, path);

    schema::WriteEmptyMobileFile(path);
    {
        Connection c(path);
        EXPECT_EQ(c.Exec("INSERT INTO P_name VALUES (1, 'Иванов')"), SQLITE_OK) << sqlite3_errmsg(c.db);
        EXPECT_EQ(c.Text("SELECT name FROM P_name"), "Иванов");
    }
    EXPECT_EQ(ReadAll(victim), "not for the converter");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
    Connection plain(moved, false);
    EXPECT_EQ(plain.Text("SELECT count(*) FROM sqlite_master"), "16");
    EXPECT_EQ(plain.Text("SELECT name FROM P_name"), "Иванов");
}

TEST(HeldFileVfs, AJournalIsMadeOnceExclusivelyBesideItWithItsBitsAndALinkThereIsNeverWrittenThrough) {
    TempDir dir;
    const std::string path = dir.File("games.bbpn.partial"), journal = path + "-journal";
    const std::string victim = dir.File("victim");
    testing_support::WriteAll(victim, "not for the converter");
    const auto held = Hold(path, 0640);
    schema::WriteEmptyMobileFile(path);
    Connection c(path);
    ASSERT_EQ(c.Exec("PRAGMA journal_mode = DELETE"), SQLITE_OK);
    ASSERT_EQ(c.Exec("BEGIN; INSERT INTO P_name VALUES (1, 'A');"), SQLITE_OK) << sqlite3_errmsg(c.db);
    struct stat st {};
    ASSERT_EQ(lstat(journal.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0640u & ~mask);
    ASSERT_EQ(c.Exec("COMMIT"), SQLITE_OK) << sqlite3_errmsg(c.db);
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));

    // A link put at the journal's name between two transactions: the next
    // one fails rather than write the journal through it.
    fs::create_symlink(victim, journal);
    EXPECT_NE(c.Exec("BEGIN; INSERT INTO P_name VALUES (2, 'B'); COMMIT;"), SQLITE_OK);
    c.Exec("ROLLBACK");
    EXPECT_EQ(ReadAll(victim), "not for the converter");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(journal)));
    fs::remove(journal);
    EXPECT_EQ(c.Text("SELECT group_concat(name) FROM P_name"), "A");
}

TEST(HeldFileVfs, AJournalNobodyHereMadeIsNeverPlayedIntoTheHeldFile) {
    TempDir dir;
    const std::string source = dir.File("hot.bbpn"), path = dir.File("games.bbpn.partial");
    // A hot journal of another database (a crashed writer's), put beside the held file.
    schema::WriteEmptyMobileFile(source);
    {
        Connection writer(source, false);
        writer.Exec("PRAGMA journal_mode = PERSIST; INSERT INTO P_name VALUES (7, 'kept')");
        writer.Exec("BEGIN; DELETE FROM P_name; UPDATE sqlite_master SET sql = sql");  // left open: a journal with content
        fs::copy_file(source + "-journal", path + "-journal");
    }
    const std::string stale = ReadAll(path + "-journal");
    ASSERT_FALSE(stale.empty());
    const auto held = Hold(path);
    // SQLite is told no journal is there: the stale one is neither played,
    // deleted nor read, and the template is written.
    schema::WriteEmptyMobileFile(path);
    EXPECT_EQ(ReadAll(path + "-journal"), stale);
    fs::remove(path + "-journal");  // before a plain look, which would play it
    Connection plain(path, false);
    EXPECT_EQ(plain.Text("SELECT count(*) FROM sqlite_master"), "16");
    EXPECT_EQ(plain.Text("SELECT count(*) FROM P_name"), "0");
}

}  // namespace
