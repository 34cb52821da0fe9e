// Values the desktop file cannot hold as they are, through the real
// programs: every character class of a comment, names of 149 to 300
// characters and one whose cut would fall inside a surrogate pair, a zero
// character in a name and in a comment. Each is either stored as it is,
// stored changed and reported with its record ("изменено"), or refused like
// a player the table does not take ("пропущено"); --strict fails on the
// last two, and verify tells the conversion's changes apart from real
// differences. Under C and under a Russian locale.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "mobile/MobileTemplate.h"
#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"

namespace {

using testing_support::TempDir;

enum class Outcome { Kept, Changed, Refused };

struct Case {
    const char* what;
    bool comment;       // a game's kom_name (nomer = key), else a player's name (code = key)
    int key;
    std::string sql;    // the value as an SQL expression
    Outcome toDesktop;  // what converting to the desktop edition does with it
    std::string line;   // the report line's end (after "<record>, поле <field>: "); for a refused
                        // player, its reason in the skipped players' list
};

std::string Repeat(int n, const std::string& c = "x") { return "printf('%." + std::to_string(n) + "c', '" + c + "')"; }

const char* kCodePage =
    "символы, которых нет в кодовой странице windows-1251, записаны как \"?\"";

std::vector<Case> Cases() {
    return {
        {"Latin accents", true, 1, "'café naïve'", Outcome::Changed, kCodePage},
        {"CJK", true, 2, "'棋譜 партия'", Outcome::Changed, kCodePage},
        {"an emoji", true, 3, "'ход 😀'", Outcome::Changed, kCodePage},
        {"Cyrillic that fits, with €", true, 4, "'Отличная партия, Ё € №'", Outcome::Kept, ""},
        {"a zero character in a comment (a memo has its length)", true, 5, "'до' || char(0) || 'после'",
         Outcome::Kept, ""},
        {"149 characters", false, 1, Repeat(149), Outcome::Kept, ""},
        {"150 characters", false, 2, Repeat(150, "y"), Outcome::Kept, ""},
        {"151 characters", false, 3, Repeat(151, "z"), Outcome::Refused,
         "длинное имя (имя длиной 151 (в знаках UTF-16) не помещается в поле длиной 150)"},
        {"300 characters", false, 4, Repeat(300, "w"), Outcome::Refused,
         "длинное имя (имя длиной 300 (в знаках UTF-16) не помещается в поле длиной 150)"},
        {"a surrogate pair at the cut", false, 5, Repeat(149, "v") + " || '😀'", Outcome::Refused,
         "длинное имя (имя длиной 151 (в знаках UTF-16) не помещается в поле длиной 150)"},
        {"a surrogate pair that just fits", false, 6, Repeat(148, "u") + " || '😀'", Outcome::Kept, ""},
        {"Latin accents in a name (names are UTF-16)", false, 7, "'José Raúl Capablanca'", Outcome::Kept, ""},
        {"a zero character in a name", false, 8, "'Ив' || char(0) || 'анов'", Outcome::Changed,
         "текст обрезан на нулевом символе: записано символов 2 из 7"},
    };
}

std::string RecordOf(const Case& c) {
    return c.comment ? "BParty nomer " + std::to_string(c.key) + ", поле kom_name: "
                     : "p_name code " + std::to_string(c.key) + ", поле name: ";
}

class ValueChange : public ::testing::TestWithParam<const char*> {
protected:
    testing_support::ChildRun Cli(const std::vector<std::string>& args) {
        testing_support::ChildSetup setup;
        setup.environment = {std::string("LC_ALL=") + GetParam(), std::string("LANG=") + GetParam()};
        return testing_support::RunCli(args, setup);
    }

    // A mobile file holding every case.
    std::string MobileWithEveryCase() {
        const std::string path = dir_.File("партии.bbpn");
        schema::WriteEmptyMobileFile(path);
        std::string sql;
        for (const Case& c : Cases()) {
            if (c.comment)
                sql += "INSERT INTO BParty (nomer, Kom_name) VALUES (" + std::to_string(c.key) + ", " + c.sql + ");";
            else
                sql += "INSERT INTO P_name VALUES (" + std::to_string(c.key) + ", " + c.sql + ");";
        }
        testing_support::MobileSql(path, sql);
        return path;
    }

    TempDir dir_;
};

TEST_P(ValueChange, EachValueIsKeptReportedAsChangedOrRefusedAndStrictFailsOnIt) {
    const std::string mobile = MobileWithEveryCase();
    const std::string desktop = dir_.File("партии.bbp");

    const auto r = Cli({"to-desktop", mobile, "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    int changedGames = 0, changedPlayers = 0, refused = 0;
    for (const Case& c : Cases()) {
        const std::string line = RecordOf(c) + c.line + "\n";
        if (c.toDesktop == Outcome::Kept) {
            EXPECT_EQ(r.err.find(RecordOf(c)), std::string::npos) << c.what << "\n" << r.err;
            continue;
        }
        if (c.toDesktop == Outcome::Refused) {
            ++refused;
            // Listed at the end with every refused player: its code, name and the reason.
            EXPECT_EQ(r.err.find(RecordOf(c)), std::string::npos) << c.what << "\n" << r.err;
            EXPECT_NE(r.err.find("\n  " + std::to_string(c.key) + " "), std::string::npos) << c.what << "\n" << r.err;
            EXPECT_NE(r.err.find(": " + c.line + "\n"), std::string::npos) << c.what << "\n" << r.err;
        } else {
            EXPECT_NE(r.err.find("\n" + line), std::string::npos) << c.what << "\n" << r.err;
            ++(c.comment ? changedGames : changedPlayers);
        }
    }
    ASSERT_EQ(changedGames, 3);
    EXPECT_NE(r.out.find("Скопировано: партий 5 (изменено: 3), игроков 5 (пропущено 3, изменено: 1), турниров 0, "
                         "мест 0 за "),
              std::string::npos)
        << r.out;

    // --strict fails on the changes and the refusals; --verify does not (they
    // were told), --verify --strict does.
    const auto strict = Cli({"to-desktop", mobile, "--yes", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("записан, но пропущено игроков: 3, изменено значений: 4 (--strict)"), std::string::npos)
        << strict.err;
    const auto verified = Cli({"to-desktop", mobile, "--yes", "--verify"});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_NE(verified.out.find("Проверено: все записи совпадают, кроме отклонённых игроков: 3 и изменённых при "
                                "конвертации: 4."),
              std::string::npos)
        << verified.out;
    EXPECT_EQ(Cli({"to-desktop", mobile, "--yes", "--verify", "--strict"}).status, 1);

    // verify compares what the user has: each change is listed with its
    // record as a change of the conversion, each refused player as rejected
    // with the reason, and nothing else differs.
    const auto v = Cli({"verify", desktop, mobile});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    for (const Case& c : Cases()) {
        const std::string record =
            c.comment ? "BParty nomer " + std::to_string(c.key) + ": " : "p_name code " + std::to_string(c.key) + ": ";
        if (c.toDesktop == Outcome::Kept)
            EXPECT_EQ(v.out.find(record), std::string::npos) << c.what << "\n" << v.out;
        else if (c.toDesktop == Outcome::Changed)
            EXPECT_NE(v.out.find(record + "поле " + (c.comment ? "kom_name" : "name") + " изменено при конвертации: A "),
                      std::string::npos)
                << c.what << "\n" << v.out;
        else
            EXPECT_NE(v.out.find(record + "есть только в мобильном файле: отклонён таблицей настольной версии: его имя "
                                          "длиной "),
                      std::string::npos)
                << c.what << "\n" << v.out;
    }
    EXPECT_NE(v.out.find("\nBParty     5          5          2          0          0          0          0          3"),
              std::string::npos)
        << v.out;
    EXPECT_NE(v.out.find("\np_name     5          8          4          0          0          3          3          1"),
              std::string::npos)
        << v.out;
    EXPECT_NE(v.out.find("кроме отклонённых игроков: 3 и изменённых при конвертации: 4.\n"), std::string::npos) << v.out;

    // Back to the mobile edition every value the desktop file holds is stored
    // as it is (a zero character in a comment too): nothing to report, and
    // --strict has nothing to fail on.
    const std::string back = dir_.File("обратно.bbpn");
    const auto toMobile = Cli({"to-mobile", desktop, "-o", back, "--strict"});
    EXPECT_EQ(toMobile.status, 0) << toMobile.err;
    EXPECT_EQ(toMobile.err.find("поле "), std::string::npos) << toMobile.err;
    EXPECT_NE(toMobile.out.find("Скопировано: партий 5, игроков 5, турниров 0, мест 0 за "), std::string::npos)
        << toMobile.out;
    const auto againVerified = Cli({"verify", back, desktop});
    EXPECT_EQ(againVerified.status, 0) << againVerified.out;
    EXPECT_NE(againVerified.out.find("Проверено: все записи совпадают.\n"), std::string::npos) << againVerified.out;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(back.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(testing_support::FirstText(db, "SELECT hex(Kom_name) FROM BParty WHERE nomer = 5"),
              testing_support::FirstText(db, "SELECT hex('до' || char(0) || 'после')"));
    sqlite3_close(db);
}

// A desktop file an earlier version wrote cut a long name to the field;
// verify names that as the conversion's change, neither as equal nor as a
// real difference, and another text is still a difference.
TEST_P(ValueChange, VerifyTellsANameAnEarlierVersionCutAsChanged) {
    const std::string mobile = dir_.File("h.bbpn");
    const std::string desktop = dir_.File("h.bbp");
    schema::WriteEmptyMobileFile(mobile);
    testing_support::MobileSql(mobile, "INSERT INTO P_name VALUES (1, " + Repeat(150, "a") + ");");
    ASSERT_EQ(Cli({"to-desktop", mobile, "--yes", "--strict"}).status, 0);
    // As an earlier version left the pair: the mobile name longer than the field.
    testing_support::MobileSql(mobile, "UPDATE P_name SET Name = Name || 'bcd';");
    const auto changed = Cli({"verify", desktop, mobile});
    EXPECT_EQ(changed.status, 0) << changed.out;
    EXPECT_NE(changed.out.find("p_name code 1: поле name изменено при конвертации: A \"aaa"), std::string::npos)
        << changed.out;
    EXPECT_NE(changed.out.find("кроме изменённых при конвертации: 1."), std::string::npos) << changed.out;
    testing_support::MobileSql(mobile, "UPDATE P_name SET Name = 'b' || Name;");
    const auto different = Cli({"verify", desktop, mobile});
    EXPECT_EQ(different.status, 1) << different.out;
    EXPECT_NE(different.out.find("p_name code 1: поле name различается: "), std::string::npos) << different.out;
}

INSTANTIATE_TEST_SUITE_P(Locales, ValueChange, ::testing::Values("C", "ru_RU.UTF-8"),
                         [](const auto& info) { return std::string(info.param[0] == 'C' ? "C" : "Russian"); });

}  // namespace
