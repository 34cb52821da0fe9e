// The order of a desktop file's text indexes is part of the file, so it must
// not depend on the locale of the machine that wrote it. The same mobile
// file is converted by the real program under a Russian, a Turkish and the
// C locale; each result passes `check` under every one of them and dumps
// alike in every index order.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliTexts.h"
#include "tests/ChildProcess.h"
#include "tests/TempDir.h"

namespace {

using testing_support::TempDir;

struct CliRun {
    int status = -1;
    std::string out;  // stdout, then stderr
};

// Runs baselift-cli under `locale` (LANG and LC_ALL).
CliRun Cli(const std::string& locale, const std::vector<std::string>& args) {
    testing_support::ChildSetup setup;
    setup.environment = {"LANG=" + locale, "LC_ALL=" + locale};
    const testing_support::ChildRun r = testing_support::RunCli(args, setup);
    return {r.status, r.out + r.err};
}

// Names whose order differs between locales' collations: Latin and Cyrillic,
// Ё and Е, symbols that word sort would skip, digits, the dotted and
// dotless i.
const char* const kNames[] = {"Zebra",  "Альфа",  "co-op", "coop",   "co op", "o'neil",
                              "oneil",  "10",     "9",     "Ёжиков", "Ежов",  "ёлкин",
                              "Иванов", "ivanov", "Irmak", "ılgaz",  "İnce",  "Яковлев"};

std::string MakeSource(const TempDir& dir) {
    const std::string path = dir.File("games.bbpn");
    EXPECT_EQ(Cli("C", {"new-mobile", path}).status, 0);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string sql = "BEGIN;";
    int code = 1;
    for (const char* name : kNames) {
        const std::string quoted = std::string(name).find('\'') == std::string::npos
                                       ? name
                                       : std::string("o''") + (std::string(name).substr(2));
        for (const char* table : {"P_name", "Event", "Site"})
            sql += std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(code) + ", '" + quoted +
                   "');";
        sql += "INSERT INTO BParty (nomer, w_name, Event_name, Site_name) VALUES (" + std::to_string(code) +
               ", " + std::to_string(code) + ", " + std::to_string(code) + ", " + std::to_string(code) + ");";
        ++code;
    }
    sql += "COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return path;
}

const char* const kLocales[] = {"C", "ru_RU.UTF-8", "tr_TR.UTF-8"};

// Every text and number index of the file, dumped in its order.
std::string DumpEveryIndex(const std::string& locale, const std::string& path) {
    const std::pair<const char*, const char*> orders[] = {{"p_name", "IndexName"},  {"Event", "IndexName"},
                                                          {"Site", "IndexName"},    {"p_name", "IndexCode"},
                                                          {"BParty", "IndexNomer"}, {"BParty", "IndexWName"}};
    std::string all;
    for (const auto& [table, index] : orders) {
        const CliRun r = Cli(locale, {"dump", path, "--table", table, "--index", index, "--format", "csv"});
        EXPECT_EQ(r.status, 0) << table << " " << index << ": " << r.out;
        all += std::string(table) + "/" + index + "\n" + r.out;
    }
    return all;
}

TEST(LocaleConversion, FilesWrittenUnderEveryLocaleCheckAndDumpAlike) {
    TempDir dir;
    const std::string source = MakeSource(dir);
    std::vector<std::string> files;
    for (const char* locale : kLocales) {
        const CliRun r = Cli(locale, {"to-desktop", source, "--yes"});
        ASSERT_EQ(r.status, 0) << locale << ": " << r.out;
        const std::string file = dir.File(std::string("games-") + locale + ".bbp");
        std::filesystem::rename(dir.File("games.bbp"), file);
        files.push_back(file);
    }
    const std::string expected = DumpEveryIndex("C", files.front());
    // The fixed order itself, the desktop platform's (measured against it in
    // text-order/): digits before letters, compared as characters, Latin
    // before Cyrillic (ICU's Russian tailoring would put Cyrillic first),
    // hyphen before space and apostrophe compared as symbols before letters
    // (not skipped), ı as i at the first level, Ё with Е.
    const std::string names = expected.substr(0, expected.find("Event/IndexName"));
    std::vector<std::string> order;
    for (const char* name :
         {"10", "9", "co-op", "co op", "coop", "ılgaz", "İnce", "Irmak", "ivanov", "o'neil", "oneil", "Zebra",
          "Альфа", "Ёжиков", "Ежов", "ёлкин", "Иванов", "Яковлев"})
        order.push_back(name);
    size_t at = 0;
    for (const std::string& name : order) {
        const size_t found = names.find("," + name + "\n", at);
        ASSERT_NE(found, std::string::npos) << name << " out of order in\n" << names;
        at = found;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        for (const char* locale : kLocales) {
            SCOPED_TRACE(std::string("written under ") + kLocales[i] + ", read under " + locale);
            const CliRun check = Cli(locale, {"check", files[i]});
            EXPECT_EQ(check.status, 0) << check.out;
            EXPECT_EQ(check.out, baselift::cli::messages::FileIsSound(files[i], 0) + "\n");
            EXPECT_EQ(DumpEveryIndex(locale, files[i]), expected);
        }
    }
}

}  // namespace
