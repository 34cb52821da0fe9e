// The programs' failure paths run as a Russian user meets them (LANG
// ru_RU.UTF-8, piped), and under LANG=C: every sentence Baselift writes
// about the files is Russian whatever the locale. What may stay Latin: names and paths in double quotes, the
// engine's and SQLite's own texts with their codes in parentheses,
// commands and options (baselift-cli repair, --password-file), and single
// names (BParty, .bak). A run of three Latin words outside those is an
// English sentence, and fails the test with the line it is in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "job/JobTexts.h"
#include "mobile/MobileTemplate.h"
#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "tests/system/EncryptedGameDatabase.h"

namespace {

using testing_support::ChildRun;

bool IsLatinWord(std::string word) {
    while (!word.empty() && std::string(".,;:!?'").find(word.back()) != std::string::npos) word.pop_back();
    if (word.empty()) return false;
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// `line` less its double-quoted parts, its parenthesized parts (nested
// ones included) and the command names and options in it.
std::string WithoutAllowedLatin(const std::string& line) {
    std::string kept;
    int depth = 0;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"' && depth == 0) quoted = !quoted;
        else if (!quoted && c == '(') ++depth;
        else if (!quoted && c == ')' && depth > 0) --depth;
        else if (!quoted && depth == 0) kept += c;
    }
    std::string out;
    size_t at = 0;
    while (at < kept.size()) {
        size_t end = kept.find(' ', at);
        if (end == std::string::npos) end = kept.size();
        const std::string word = kept.substr(at, end - at);
        // The program's name and the command after it, and options.
        if (word.rfind("baselift-cli", 0) == 0) {
            const size_t next = kept.find(' ', end + 1);
            const std::string command = kept.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
            if (command == "repair" || command == "check") end = next == std::string::npos ? kept.size() : next;
        } else if (word.rfind("--", 0) != 0) {
            out += word + " ";
        }
        at = end + 1;
    }
    return out;
}

// The lines of `text` that hold a run of three Latin words.
std::vector<std::string> EnglishSentences(const std::string& text) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::string checked = WithoutAllowedLatin(line);
        int run = 0;
        size_t at = 0;
        while (at < checked.size()) {
            size_t stop = checked.find(' ', at);
            if (stop == std::string::npos) stop = checked.size();
            run = IsLatinWord(checked.substr(at, stop - at)) ? run + 1 : 0;
            if (run == 3) {
                found.push_back(line);
                break;
            }
            at = stop + 1;
        }
        start = end + 1;
    }
    return found;
}

TEST(RussianMessages, TheCheckerFindsEnglishSentencesAndLetNamesCodesAndEngineTextsBe) {
    EXPECT_EQ(EnglishSentences("baselift-cli: 'x.bbpn': table BParty is a view; this is not a mobile-edition database")
                  .size(),
              1u);
    EXPECT_EQ(EnglishSentences("baselift-cli: Cannot read BLOB field value - Native error: 20162").size(), 1u);
    EXPECT_TRUE(EnglishSentences(
                    "baselift-cli: \"a b c.bbp\" повреждён (таблица BParty, запись 3). Восстановите его командой "
                    "baselift-cli repair \"a b c.bbp\" (Cannot read BLOB field value - Native error: 20162)\n"
                    "\"x\" зашифрован: назовите файл в --password-file")
                    .empty());
}

struct Files {
    testing_support::TempDir dir;
    std::string File(const std::string& name) const { return dir.File(name); }

    // A mobile file of `games` games with BLOBs of `blob` bytes, and a player.
    std::string Mobile(const std::string& name, int games = 3, int blob = 50) const {
        const std::string path = File(name);
        schema::WriteEmptyMobileFile(path);
        testing_support::MobileSql(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                             std::to_string(games) +
                                             ") INSERT INTO BParty (nomer, w_name, Pos_mas) SELECT i, i % 7, randomblob(" +
                                             std::to_string(blob) + ") FROM n; INSERT INTO P_name VALUES (1, 'Игрок');");
        return path;
    }
    std::string Desktop(const std::string& name, int games = 3, int blob = 50) const {
        const std::string mobile = Mobile(name + "-source.bbpn", games, blob);
        const std::string path = File(name);
        const ChildRun r = testing_support::RunCli({"to-desktop", mobile, "-o", path, "-q"});
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    // A copy of `path` with the bytes from `from` to `to` (fractions of its size) overwritten.
    std::string Damaged(const std::string& path, const std::string& name, double from, double to) const {
        std::string bytes = testing_support::ReadAll(path);
        for (size_t i = size_t(double(bytes.size()) * from); i < size_t(double(bytes.size()) * to); ++i) bytes[i] = 'Z';
        testing_support::WriteAll(File(name), bytes);
        return File(name);
    }
};

// A desktop file of three players whose damaged code index gives the
// first of them twice (and the second never): in the root leaf of
// p_name's IndexCode (the only index page with 3-byte keys: a null flag and
// the WORD code), the second entry's record id is made the first's. Pages
// of 4056 bytes follow the 380-byte header; a page's type is at 8 of its
// 40-byte header; an index page's data holds its key size at 12, its entry
// count at 14 and from 18 its entries, each a key and a record id (a 4-byte
// page number, a 2-byte item number).
std::string PlayerIndexGivesARecordTwice(const Files& f) {
    const std::string mobile = f.File("twice.bbpn");
    schema::WriteEmptyMobileFile(mobile);
    testing_support::MobileSql(mobile, "INSERT INTO P_name VALUES (1, 'Анна'), (2, 'Борис'), (3, 'Вера')");
    const std::string path = f.File("twice.bbp");
    EXPECT_EQ(testing_support::RunCli({"to-desktop", mobile, "-o", path, "-q"}).status, 0);
    std::string bytes = testing_support::ReadAll(path);
    int patched = 0;
    for (size_t page = 380; page + 4056 <= bytes.size(); page += 4056) {
        const size_t data = page + 40;
        if (bytes[page + 8] != 12 || bytes[page + 9] != 0 || bytes[data + 12] != 3 || bytes[data + 14] != 3) continue;
        const size_t first = data + 18, second = first + 3 + 6;
        bytes.replace(second + 3, 6, bytes.substr(first + 3, 6));
        ++patched;
    }
    EXPECT_EQ(patched, 1);
    testing_support::WriteAll(path, bytes);
    return path;
}

// The advice given for it holds: check finds the damage, repair mends it,
// and the conversion then carries every player once.
TEST(RussianMessages, TheRepairAdvisedForAKeyGivenTwiceMendsTheSource) {
    Files f;
    const std::string source = PlayerIndexGivesARecordTwice(f);
    EXPECT_EQ(testing_support::RunCli({"check", source}).status, 1);
    const ChildRun repair = testing_support::RunCli({"repair", source});
    ASSERT_EQ(repair.status, 0) << repair.err;
    const std::string mobile = f.File("mended.bbpn");
    const ChildRun r = testing_support::RunCli({"to-mobile", source, "-o", mobile, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(mobile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(testing_support::FirstText(db, "SELECT group_concat(Code || ' ' || Name, ', ') FROM "
                                             "(SELECT * FROM P_name ORDER BY Code)"),
              "1 Анна, 2 Борис, 3 Вера");
    sqlite3_close(db);
}

TEST(RussianMessages, EveryFailurePathSpeaksRussian) {
    Files f;
    const std::string mobile = f.Mobile("games.bbpn");
    const std::string desktop = f.Desktop("games.bbp");
    const std::string missing = f.File("missing.bbp");
    const std::string garbage = f.File("garbage.bbp");
    testing_support::WriteAll(garbage, "not a database at all");

    // Damaged files of both editions: a desktop file whose BLOB pages are overwritten, a mobile one cut short.
    const std::string bigDesktop = f.Desktop("big.bbp", 300, 3000);
    const std::string damagedDesktop = f.Damaged(bigDesktop, "damaged.bbp", 0.3, 0.4);
    const std::string bigMobile = f.Mobile("big.bbpn", 300, 3000);
    const std::string cutMobile = f.File("cut.bbpn");
    testing_support::WriteAll(cutMobile, testing_support::ReadAll(bigMobile).substr(0, 200000));

    // A desktop file with a commit that never finished (it needs repair).
    const std::string marked = f.Desktop("marked.bbp");
    {
        std::string bytes = testing_support::ReadAll(marked);
        bytes[42] = 1;
        testing_support::WriteAll(marked, bytes);
    }
    // An encrypted one, and a wrong password for it.
    const std::string encrypted = f.File("secret.bbp");
    testing_support::WriteEncryptedGameDatabase(encrypted, "geheim");
    const std::string wrongPassword = f.File("wrong.txt");
    testing_support::WriteAll(wrongPassword, "guess\n");

    // Mobile files that are not the edition's: a view, a generated column, a foreign column, a missing table.
    struct Sql {
        const char* name;
        const char* sql;
    };
    std::vector<std::string> wrongSchema;
    for (const Sql& s : {Sql{"view.bbpn", "ALTER TABLE BParty RENAME TO B2; CREATE VIEW BParty AS SELECT * FROM B2"},
                         Sql{"generated.bbpn", "ALTER TABLE Site ADD COLUMN g INTEGER GENERATED ALWAYS AS (1) VIRTUAL"},
                         Sql{"extra.bbpn", "ALTER TABLE Site ADD COLUMN extra INTEGER"},
                         Sql{"nosite.bbpn", "DROP TABLE Site"}}) {
        wrongSchema.push_back(f.Mobile(s.name));
        testing_support::MobileSql(wrongSchema.back(), s.sql);
    }
    // A site code the desktop table cannot hold; a journal of an unfinished change.
    const std::string bigCode = f.Mobile("bigcode.bbpn");
    testing_support::MobileSql(bigCode, "INSERT INTO Site VALUES (70000, 'x')");
    const std::string bigNomer = f.Mobile("bignomer.bbpn");
    testing_support::MobileSql(bigNomer, "UPDATE BParty SET nomer = 5000000000 WHERE nomer = 2");
    const std::string journalled = f.Mobile("journalled.bbpn");
    testing_support::WriteAll(journalled + "-journal", std::string(512, '\x01'));
    // A pair that differs, for verify's report.
    const std::string changed = f.File("changed.bbpn");
    std::filesystem::copy_file(f.File("games.bbp-source.bbpn"), changed);
    testing_support::MobileSql(changed, "UPDATE BParty SET w_name = 99 WHERE nomer = 2; INSERT INTO Event VALUES (5, 'Турнир')");
    // A database file of the engine's format without the game tables.
    const std::string otherDatabase = f.File("other.bbp");
    {
        TNEVTablesDatabaseData data(otherDatabase);
        data.CreateDatabase();
    }
    // A game whose w_name (a WORD) holds a text, a value the edition's column cannot hold.
    const std::string textInWord = f.Mobile("textinword.bbpn");
    testing_support::MobileSql(textInWord, "UPDATE BParty SET w_name = 'abc' WHERE nomer = 2");
    const std::string codeTwice = PlayerIndexGivesARecordTwice(f);
    // A table whose name holds a line feed.
    testing_support::MobileSql(mobile, "CREATE TABLE \"a\nb\" (x)");

    const std::vector<std::vector<std::string>> runs = {
        {"to-mobile", missing}, {"info", missing}, {"dump", missing, "--table", "BParty"}, {"check", missing},
        {"to-mobile", garbage}, {"check", garbage},
        {"to-mobile", damagedDesktop, "-o", f.File("d1.bbpn")}, {"dump", damagedDesktop, "--table", "BParty"},
        {"verify", damagedDesktop, f.File("big.bbp-source.bbpn")}, {"repair", f.Damaged(bigDesktop, "r.bbp", 0.3, 0.4)},
        {"repair", f.Desktop("sound.bbp")},
        {"to-desktop", cutMobile, "-o", f.File("d2.bbp")}, {"dump", cutMobile, "--table", "BParty"},
        {"check", cutMobile}, {"verify", desktop, cutMobile},
        {"to-mobile", marked, "-o", f.File("d3.bbpn")},
        {"to-mobile", encrypted, "-o", f.File("d4.bbpn")}, {"info", encrypted}, {"dump", encrypted, "--table", "BParty"},
        {"check", encrypted}, {"verify", encrypted, mobile},
        {"to-mobile", encrypted, "-o", f.File("d5.bbpn"), "--password-file", wrongPassword},
        {"info", encrypted, "--password-file", wrongPassword},
        {"to-desktop", wrongSchema[0], "-o", f.File("d6.bbp")}, {"to-desktop", wrongSchema[1], "-o", f.File("d7.bbp")},
        {"to-desktop", wrongSchema[2], "-o", f.File("d8.bbp")}, {"to-desktop", wrongSchema[3], "-o", f.File("d9.bbp")},
        {"dump", wrongSchema[1], "--table", "Site"},
        {"to-desktop", bigCode, "-o", f.File("d10.bbp")}, {"to-desktop", bigNomer, "-o", f.File("d14.bbp")},
        {"to-desktop", journalled, "-o", f.File("d11.bbp")}, {"info", journalled}, {"check", journalled},
        {"dump", journalled, "--table", "Site"},
        {"verify", desktop, changed},
        {"dump", mobile, "--table", "nosuch"},
        {"to-mobile", desktop, "-o", desktop + "n"}, {"to-mobile", desktop, "-o", desktop + "n"},  // the second: not replaced
        {"check", desktop}, {"check", mobile},
        {"to-mobile", otherDatabase, "-o", f.File("d12.bbpn")},
        {"to-desktop", textInWord, "-o", f.File("d13.bbp")}, {"verify", desktop, textInWord},
        {"to-mobile", codeTwice, "-o", f.File("d15.bbpn")},
    };
    for (const char* locale : {"LANG=ru_RU.UTF-8", "LANG=C"})
    for (const auto& args : runs) {
        std::string shown = locale;
        for (const std::string& a : args) shown += " " + std::filesystem::path(a).filename().string();
        SCOPED_TRACE(shown);
        const ChildRun r = testing_support::RunCli(args, {.environment = {locale, "LC_ALL="}});
        EXPECT_FALSE(r.err.empty() && r.out.empty());
        // dump's records are the file's own text, not a message; repair's
        // log is the engine's own, shown as it comes, and after a repair that
        // kept everything its last line ours.
        std::string said = r.out + r.err;
        if (args[0] == "dump") said = r.err;
        if (args[0] == "repair") {
            const size_t last = r.out.rfind('\n', r.out.size() - 2);
            said = r.err;
            if (r.status == 0) said += last == std::string::npos ? r.out : r.out.substr(last + 1);
        }
        for (const std::string& line : EnglishSentences(said)) ADD_FAILURE() << "English: " << line;
        if (args[1] == otherDatabase) {
            EXPECT_NE(r.err.find("\"" + otherDatabase + "\" — файл базы данных, но не база партий: в нём нет таблицы "
                                 "BParty с индексом IndexNomer (Table 'BParty' does not exist. - Native error: 30396)"),
                      std::string::npos)
                << r.err;
        }
        // A refused record is named once, by the job; the engine's text follows.
        if (args[1] == bigCode) {
            EXPECT_NE(r.err.find("Запись с кодом 70000 и именем \"x\" не записана: значение вне диапазона поля (Value "
                                 "70000 is out of range for field 'code' (0 to 65535))"),
                      std::string::npos)
                << r.err;
        }
        if (args[1] == bigNomer) {
            EXPECT_NE(r.err.find("Партия nomer 5000000000 не записана: поле не вмещает её значение (Value 5000000000 "
                                 "is out of range for field 'nomer' (0 to 4294967295))"),
                      std::string::npos)
                << r.err;
        }
        // Our sentence, then the engine's or SQLite's text and its code in
        // parentheses, once, whichever command met the file.
        if (args[1] == encrypted && std::find(args.begin(), args.end(), "--password-file") == args.end()) {
            const std::string told = baselift::texts::EncryptedWithoutPassword(encrypted) +
                                     " (Cannot open database - incorrect password - Native error: 30445)";
            EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("30445"), r.err.rfind("30445")) << r.err;
        }
        if (args[1] == journalled) {
            EXPECT_NE(r.err.find("(attempt to write a readonly database, SQLite result code "), std::string::npos)
                << r.err;
        }
        // A unique key the desktop table gave twice is damage, with the repair that mends it.
        if (args[1] == codeTwice && args[0] == "to-mobile") {
            const std::string quoted = "\"" + codeTwice + "\"";
            EXPECT_NE(r.err.find(quoted + baselift::texts::SourceKeyTwice("p_name", "с кодом 1 и именем \"Анна\"",
                                                                          "с кодом 1 и именем \"Анна\"") +
                                 baselift::texts::kRepairAdviceBefore + quoted + baselift::texts::kRepairAdviceAfter +
                                 " (UNIQUE constraint failed: P_name."),
                      std::string::npos)
                << r.err;
        }
        if (args[1] == damagedDesktop && args[0] == "to-mobile") {
            EXPECT_NE(r.err.find("\"" + damagedDesktop + "\"" + baselift::texts::kSourceDamaged + " (таблица BParty, запись "),
                      std::string::npos)
                << r.err;
        }
    }
}

}  // namespace
