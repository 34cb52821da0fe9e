// Table, field and index names in Cyrillic are found whatever their case, by
// the engine's one "same name" rule, under a Turkish C library locale too
// (where std::toupper('i') is 'i').
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVTable.h"
#include "engine/foundation/NEVExcept.h"
#include "platform/AnsiCodePage.h"
#include "tests/TempDir.h"

namespace {

std::string Ansi(const std::u16string& text) {
    return platform::Utf16ToAnsi(text);
}

// Sets the C library locale for the test's lifetime, as the window's toolkit does.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        installed_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool Installed() const { return installed_; }

private:
    std::string saved_;
    bool installed_ = false;
};

TEST(CyrillicNames, TablesFieldsAndIndexesAreFoundInAnyCase) {
    testing_support::TempDir dir;
    const std::string path = dir.File("names.bbp");
    TNEVDatabase db;
    db.SetDatabaseName("names");
    db.SetDatabaseFileName(path);
    db.CreateDatabase();
    {
        TNEVTable t;
        t.DatabaseName = "names";
        t.SetTableName(Ansi(u"Игроки"));
        t.AdvFieldDefs.AddFieldDef(Ansi(u"Код"), aftInteger);
        t.AdvFieldDefs.AddFieldDef(Ansi(u"Имя"), aftString, 60);
        t.AdvFieldDefs.AddFieldDef("id", aftInteger);
        t.AdvIndexDefs.AddIndexDef(Ansi(u"ПоКоду"), {Ansi(u"Код")}, true);
        t.CreateTable();
    }
    for (const char* locale : {"C", "ru_RU.UTF-8", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(locale);
        const ProcessLocale scoped(locale);
        ASSERT_TRUE(scoped.Installed()) << "locale not installed (tools/setup-deps generates it)";
        TNEVTable t;
        t.DatabaseName = "names";
        t.SetTableName(Ansi(u"ИГРОКИ"));
        t.SetIndexName(Ansi(u"поКОДУ"));
        t.Open();
        t.Append();
        t.FieldByName(Ansi(u"КОД")).SetAsLargeInt(7);
        t.FieldByName(Ansi(u"имя")).SetAsWideString(u"Ёжиков");
        t.FieldByName("ID").SetAsLargeInt(1);
        t.Post();
        EXPECT_EQ(&t.FieldByName(Ansi(u"иМЯ")), &t.FieldByName(Ansi(u"Имя")));
        EXPECT_EQ(&t.FieldByName("Id"), &t.FieldByName("id"));
        EXPECT_THROW(t.FieldByName(Ansi(u"Имена")), EDatabaseError);
        t.Delete();
        t.Close();
    }
    // A name differing by a letter, not by case, is another name.
    TNEVTable other;
    other.DatabaseName = "names";
    other.SetTableName(Ansi(u"Игрок"));
    EXPECT_ANY_THROW(other.Open());
}

}  // namespace
