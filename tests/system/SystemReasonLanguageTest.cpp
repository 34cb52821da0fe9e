// The system's reason inside a message about the user's files is in the
// language the user's locale asks for, in UTF-8, while the rest of the
// message is Russian: under a Russian locale no English is left in it, and
// under the C locale the reason is the C library's English text.
#include <gtest/gtest.h>
#include <locale.h>

#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"

namespace {

using testing_support::ChildRun;
using testing_support::TempDir;

bool LocaleInstalled(const char* name) {
    const locale_t l = newlocale(LC_MESSAGES_MASK, name, static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) return false;
    freelocale(l);
    return true;
}

struct Case {
    const char* locale;
    const char* noSuchFile;  // ENOENT's text in that locale
    const char* diskFull;    // ENOSPC's
};

const Case kCases[] = {
    {"C", "No such file or directory", "No space left on device"},
    {"ru_RU.UTF-8", "Нет такого файла или каталога", "На устройстве не осталось свободного места"},
};

TEST(SystemReasonLanguage, TheSystemsReasonFollowsTheLocaleAndAMissingFolderIsNamed) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn"), desktop = dir.File("games.bbp");
    ASSERT_EQ(testing_support::RunCli({"new-mobile", mobile}).status, 0);
    ASSERT_EQ(testing_support::RunCli({"new-desktop", desktop}).status, 0);
    const std::string missingFolder = dir.File("нет такой папки");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.locale);
        if (!LocaleInstalled(c.locale)) {
            ADD_FAILURE() << c.locale << " is not installed; tools/setup-deps installs it";
            continue;
        }
        const testing_support::ChildSetup setup{.environment = {std::string("LC_ALL=") + c.locale}};

        ChildRun r = testing_support::RunCli({"info", desktop, "--password-file", dir.File("no-password")}, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("не удаётся прочитать файл пароля \"" + dir.File("no-password") + "\": " + c.noSuchFile),
                  std::string::npos)
            << r.err;

        // The destination's folder is named, not the partial file that could not be made in it.
        r = testing_support::RunCli({"to-desktop", mobile, "-o", missingFolder + "/games.bbp", "-q"}, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("папка \"" + missingFolder + "\" не существует"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(".partial"), std::string::npos) << r.err;

        testing_support::ChildSetup full = setup;
        full.output = testing_support::ChildOutput::FullDevice;
        r = testing_support::RunCli({"info", mobile}, full);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("стандартный вывод: ") + c.diskFull), std::string::npos) << r.err;
    }
}

}  // namespace
