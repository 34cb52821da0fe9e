// A fast conversion to the mobile edition: the games go into the template's
// tables first and the template's indexes come after them. The finished
// file must be the template's schema exactly with the rows of a per-record
// conversion; a stop, a failure and a kill around the index step must each
// leave a partial file that `check` accepts or that names what it lacks,
// and never a destination.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "InMemoryDesktopStore.h"
#include "RecordingJobUi.h"
#include "job/ConversionJob.h"
#include "job/FastMode.h"
#include "mobile/MobileInspection.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileTemplate.h"
#include "mobile/SqliteStatement.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"

namespace {

using baselift::ConversionDirection;
using baselift::ConversionJob;
using baselift::FieldValue;
using testing_support::Row;
using testing_support::TempDir;

constexpr auto kToMobile = ConversionDirection::WindowsToAndroid;
constexpr int kGames = 300;

const std::vector<std::string> kIndexNames = {"IndexNomer", "IndexWName", "IndexBName", "IndexEwentName",
                                              "IndexSiteName", "IndexData", "IndexCode", "IndexName",
                                              "IndexCodeN", "IndexNameN", "IndexCodeS", "IndexNameS"};

// Games with keys in no order of their own (nomer descending and repeating,
// names and dates scattered), some BLOBs over a page, some fields null.
void FillSource(testing_support::InMemoryDesktopStore& desktop) {
    auto& games = desktop.tables["bparty"].rows;
    for (int i = 0; i < kGames; ++i) {
        Row g;
        if (i % 17) g["nomer"] = FieldValue::Integer((kGames - i) / 2);
        g["w_name"] = FieldValue::Integer(i * 7 % 11 + 1);
        g["b_name"] = FieldValue::Integer(i * 5 % 11 + 1);
        g["event_name"] = FieldValue::Integer(i % 3 + 1);
        g["site_name"] = FieldValue::Integer(i % 2 + 1);
        g["data"] = FieldValue::Integer(20240000 + i * 37 % 400);
        g["kom_name"] = FieldValue::Text(i % 4 ? u"ход " + std::u16string(static_cast<size_t>(i % 9), u'!') : u"");
        g["pos_mas"] = FieldValue::Blob(baselift::Bytes(static_cast<size_t>(i % 50 ? 40 + i : 9000), uint8_t(i)));
        games.push_back(std::move(g));
    }
    auto names = [&](const char* table, int count, const std::u16string& stem) {
        for (int i = 1; i <= count; ++i)
            desktop.tables[table].rows.push_back(
                {{"code", FieldValue::Integer(i)},
                 {"name", FieldValue::Text(stem + std::u16string(1, static_cast<char16_t>(u'А' + i)))}});
    };
    names("p_name", 11, u"Игрок ");
    names("event", 3, u"Турнир ");
    names("site", 2, u"Город ");
}

// Every sqlite_schema row but its root page number, in the order of the
// schema: what a file's schema says, byte for byte.
std::vector<std::string> SchemaRows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> rows;
    {
        baselift::SqliteStatement s(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid");
        while (s.Step()) {
            std::string row;
            for (int i = 0; i < 4; ++i) {
                const unsigned char* t = sqlite3_column_text(s.get(), i);
                if (i) row += '|';
                row += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            rows.push_back(row);
        }
    }
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> CheckFindings(const std::string& path) {
    baselift::ReadOnlyMobileFile file(path);
    return baselift::CheckMobileFile(file.db());
}

std::string Scalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string text = testing_support::FirstText(db, sql);
    sqlite3_close(db);
    return text;
}

// Rows of `table` that one file holds and the other does not, both ways, as
// multisets: 0 when both hold the same rows.
std::string RowsNotInBoth(const std::string& a, const std::string& b, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(a.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    baselift::ExecSql(db, "ATTACH '" + b + "' AS b");
    const std::string n = testing_support::FirstText(
        db, "SELECT (SELECT count(*) FROM (SELECT *, count(*) FROM main." + table + " GROUP BY " +
                "nomer, w_name, b_name, Event_name, Site_name, Pos_mas, Kom_name, rasmer, data, result, rnd, info" +
                " EXCEPT SELECT *, count(*) FROM b." + table + " GROUP BY " +
                "nomer, w_name, b_name, Event_name, Site_name, Pos_mas, Kom_name, rasmer, data, result, rnd, info))" +
                " + (SELECT count(*) FROM main." + table + ") - (SELECT count(*) FROM b." + table + ")");
    sqlite3_close(db);
    return n;
}

// A window that, once the destination is open, lets SQLite prepare no
// CREATE INDEX: the index step is refused (kill = false) or the process is
// killed right there (kill = true, where there are signals), after the
// games were committed and before any index exists.
class IndexStepUi : public testing_support::RecordingJobUi {
public:
    IndexStepUi(baselift::MobileStore& store, bool kill) : store_(store), kill_(kill) {}
    void SetProgressPosition(int64_t position) override {
        RecordingJobUi::SetProgressPosition(position);
        if (!installed_ && store_.IsOpen()) {
            sqlite3_set_authorizer(store_.Connection(), &IndexStepUi::Authorize, this);
            installed_ = true;
        }
    }
    int refused = 0;

private:
    static int Authorize(void* self, int action, const char*, const char*, const char*, const char*) {
        if (action != SQLITE_CREATE_INDEX) return SQLITE_OK;
        auto* ui = static_cast<IndexStepUi*>(self);
#ifndef _WIN32
        if (ui->kill_) raise(SIGKILL);
#endif
        ++ui->refused;
        return SQLITE_DENY;
    }
    baselift::MobileStore& store_;
    bool kill_;
    bool installed_ = false;
};

// A window whose Stop button is pressed once its progress shows `games`.
class StopAtProgressUi : public testing_support::RecordingJobUi {
public:
    explicit StopAtProgressUi(int64_t games) : games_(games) {}
    void SetProgressPosition(int64_t position) override {
        RecordingJobUi::SetProgressPosition(position);
        stop_ = stop_ || position >= games_;
    }
    bool StopRequested() override { return stop_; }

private:
    int64_t games_;
    bool stop_ = false;
};

class FastMobileDestination : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::WriteFakeDesktopFile(source_);
        FillSource(desktop_);
    }
    // A fast conversion of the source, into its own file name.
    ConversionJob::Outcome RunFast(testing_support::RecordingJobUi& ui, baselift::MobileStore& store) {
        store.SetCommitEvery(baselift::kFastModeBatchRecords);
        ConversionJob job(store, desktop_, ui);
        return job.Run(kToMobile, source_);
    }

    TempDir dir_;
    const std::string source_ = dir_.File("games.bbp");
    const std::string destination_ = source_ + "n";
    const std::string partial_ = destination_ + ".partial";
    testing_support::InMemoryDesktopStore desktop_;
};

TEST_F(FastMobileDestination, HoldsTheTemplatesSchemaExactlyAndThePerRecordRows) {
    const std::string perRecord = dir_.File("per-record.bbpn");
    {
        baselift::MobileStore store;
        testing_support::RecordingJobUi ui;
        ConversionJob job(store, desktop_, ui);
        ASSERT_EQ(job.Run(kToMobile, source_, perRecord), ConversionJob::Outcome::Completed);
    }
    baselift::MobileStore store;
    testing_support::RecordingJobUi ui;
    ASSERT_EQ(RunFast(ui, store), ConversionJob::Outcome::Completed);

    const std::string empty = dir_.File("template.bbpn");
    schema::WriteEmptyMobileFile(empty);
    EXPECT_EQ(SchemaRows(destination_), SchemaRows(empty));
    EXPECT_EQ(SchemaRows(destination_).size(), 16u);
    EXPECT_EQ(Scalar(destination_, "PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(CheckFindings(destination_).empty());
    EXPECT_EQ(Scalar(destination_, "SELECT count(*) FROM BParty"), std::to_string(kGames));
    EXPECT_EQ(RowsNotInBoth(destination_, perRecord, "BParty"), "0");
    for (const char* table : {"P_name", "Event", "Site"})
        EXPECT_EQ(Scalar(destination_, std::string("SELECT group_concat(Code || '=' || Name, ',') FROM ") + table),
                  Scalar(perRecord, std::string("SELECT group_concat(Code || '=' || Name, ',') FROM ") + table))
            << table;
    // The indexes answer what the table holds: an index walk sees every game.
    EXPECT_EQ(Scalar(destination_, "SELECT count(*) FROM BParty INDEXED BY IndexData WHERE data > 0"),
              std::to_string(kGames));
}

TEST_F(FastMobileDestination, ARepeatedPlayerIsRefusedAsInThePerRecordMode) {
    desktop_.tables["p_name"].uniqueFields.clear();  // a damaged source holding a name twice
    desktop_.tables["p_name"].rows.push_back(desktop_.tables["p_name"].rows.front());
    desktop_.tables["p_name"].rows.back()["code"] = FieldValue::Integer(99);
    baselift::MobileStore store;
    testing_support::RecordingJobUi ui;
    try {
        RunFast(ui, store);
        FAIL() << "a repeated name was taken";
    } catch (const baselift::ConversionError& e) {
        // Told as the damaged source it is, the refusal's own text after it.
        EXPECT_EQ(e.Kind(), platform::ErrorKind::Damaged);
        EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: P_name.Name"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(destination_));
    EXPECT_TRUE(CheckFindings(partial_).empty());
    EXPECT_EQ(Scalar(partial_, "SELECT count(*) FROM P_name"), "11");
}

TEST_F(FastMobileDestination, AStopAmongTheGamesKeepsAPartialFileWithTheIndexesThatCheckAccepts) {
    baselift::MobileStore store;
    StopAtProgressUi ui(kGames / 2);
    ASSERT_EQ(RunFast(ui, store), ConversionJob::Outcome::Stopped);
    EXPECT_FALSE(std::filesystem::exists(destination_));
    EXPECT_FALSE(std::filesystem::exists(partial_ + "-journal"));
    EXPECT_EQ(Scalar(partial_, "SELECT count(*) FROM BParty"), std::to_string(kGames / 2));
    EXPECT_EQ(Scalar(partial_, "PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(CheckFindings(partial_).empty());
    const std::string empty = dir_.File("template.bbpn");
    schema::WriteEmptyMobileFile(empty);
    EXPECT_EQ(SchemaRows(partial_), SchemaRows(empty));
}

// What `check` says of a file that holds the games but not one index.
std::vector<std::string> EveryIndexMissing() {
    std::vector<std::string> lines;
    for (const auto& name : kIndexNames) lines.push_back("index " + name + " is missing");
    return lines;
}

TEST_F(FastMobileDestination, AFailedIndexStepLeavesAPartialFileThatCheckNamesAndNoDestination) {
    baselift::MobileStore store;
    IndexStepUi ui(store, false);
    EXPECT_THROW(RunFast(ui, store), baselift::ConversionError);
    EXPECT_GE(ui.refused, 2);  // before the players, and once more as the store closed
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(destination_));
    EXPECT_FALSE(std::filesystem::exists(partial_ + "-journal"));
    EXPECT_EQ(Scalar(partial_, "SELECT count(*) FROM BParty"), std::to_string(kGames));
    EXPECT_EQ(CheckFindings(partial_), EveryIndexMissing());
    EXPECT_TRUE(ui.Of("info").empty());  // no completion
}

#ifndef _WIN32
TEST_F(FastMobileDestination, AKillBetweenTheGamesAndTheIndexesLeavesAPartialFileThatCheckNamesAndTheNextJobReplaces) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        baselift::MobileStore store;
        IndexStepUi ui(store, true);
        try {
            RunFast(ui, store);
        } catch (...) {
        }
        _exit(0);  // not killed: the index step never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    EXPECT_FALSE(std::filesystem::exists(destination_));
    EXPECT_EQ(Scalar(partial_, "SELECT count(*) FROM BParty"), std::to_string(kGames));
    EXPECT_EQ(Scalar(partial_, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(CheckFindings(partial_), EveryIndexMissing());

    baselift::MobileStore store;
    testing_support::RecordingJobUi ui;
    ASSERT_EQ(RunFast(ui, store), ConversionJob::Outcome::Completed);
    EXPECT_FALSE(std::filesystem::exists(partial_));
    EXPECT_TRUE(CheckFindings(destination_).empty());
    EXPECT_EQ(Scalar(destination_, "SELECT count(*) FROM BParty"), std::to_string(kGames));
}
#endif

}  // namespace
