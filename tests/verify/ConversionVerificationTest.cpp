/*
 * Runs whole conversion jobs with a destination check attached and looks at what the window was
 * told, how the job ended and which files were left. The check runs after the records are written
 * and before the completion text. If it passes, its line is added to that text. If it finds a
 * difference, the job throws a ConversionError whose cause is VerificationFailed. If it is told to
 * stop, the job returns Outcome::Stopped. In the last two cases the result does not appear under
 * its final name.
 */
#include "verify/ConversionVerification.h"

#include <gtest/gtest.h>

#include "VerifyTestSupport.h"
#include "verify/VerifyTexts.h"

namespace {

using baselift::ConversionDirection;
using baselift::ConversionJob;
using baselift::verify::ConversionVerificationSettings;
using baselift::verify::VerificationFailed;
using baselift::verify::VerifyConversion;
using baselift::verify::VerifyingCheck;
using testing_support::MobileSql;
using testing_support::RecordingJobUi;
using testing_support::TempDir;

// The two player names differ only by a trailing blank, and the refused one is the 1 in
// AllRecordsMatchExceptRejected(1). Game 3 has the two-byte BLOB 0a0b that a later test shortens
// and then expects to see in the report.
const char* kRows =
    "INSERT INTO BParty VALUES (3, 1, 2, 1, 1, X'0a0b', 'Ничья', 5, 20240229, 1, 1, 1);"
    "INSERT INTO P_name VALUES (1, 'Таль'), (2, 'Таль ');"  // the second is refused by the desktop table
    "INSERT INTO Event VALUES (1, 'Мемориал');"
    "INSERT INTO Site VALUES (1, 'Рига');";

// Members are initialised in the order they are declared. The job is built from the three above it
// and dereferences desktop, so it must stay last.
struct Job {
    baselift::MobileStore mobile;
    std::unique_ptr<baselift::DesktopStore> desktop = baselift::MakeDesktopStore();
    RecordingJobUi ui;
    ConversionJob job{mobile, *desktop, ui};
};

TEST(ConversionVerification, AVerifiedJobSaysSoInItsCompletionTextInBothDirections) {
    TempDir dir;
    const std::string source = dir.File("games.bbpn");
    testing_support::WriteMobileFile(source, kRows);
    {
        Job toDesktop;  // one desktop store at a time: they share the database name
        toDesktop.job.SetDestinationCheck(VerifyingCheck({}));
        ASSERT_EQ(toDesktop.job.Run(ConversionDirection::AndroidToWindows, source), ConversionJob::Outcome::Completed);
        EXPECT_EQ(toDesktop.ui.Of("info"),
                  std::vector<std::string>{"Сообщение|Конвертация закончена.\n" +
                                           baselift::verify::texts::AllRecordsMatchExceptRejected(1)});
    }

    // The result path is the source path plus "n", so converting games.bbp itself would aim at
    // games.bbpn, which the first job read. The copy gives copy.bbpn instead. The refused player
    // never reached the desktop file, so the second job has nothing rejected and expects the plain
    // text.
    const std::string copy = dir.File("copy.bbp");
    std::filesystem::copy_file(dir.File("games.bbp"), copy);
    Job toMobile;
    toMobile.job.SetDestinationCheck(VerifyingCheck({}));
    ASSERT_EQ(toMobile.job.Run(ConversionDirection::WindowsToAndroid, copy), ConversionJob::Outcome::Completed);
    EXPECT_EQ(toMobile.ui.Of("info"),
              std::vector<std::string>{std::string("Сообщение|Конвертация закончена.\n") +
                                       baselift::verify::texts::kAllRecordsMatch});
}

TEST(ConversionVerification, ADifferenceFailsTheJobBeforeTheCompletionTextAndNamesTheRecord) {
    TempDir dir;
    const std::string source = dir.File("games.bbp");
    testing_support::WriteMobileFile(dir.File("seed.bbpn"), kRows);
    // The seed has a name of its own because the test ends by expecting that games.bbpn does not
    // exist.
    std::filesystem::rename(testing_support::Convert(ConversionDirection::AndroidToWindows, dir.File("seed.bbpn")),
                            source);
    Job job;
    // The copy went wrong: the new file's game lost a byte of its BLOB.
    job.job.SetDestinationCheck([](ConversionDirection d, const std::string& s, const std::string& destination,
                                   const std::string&) {
        // The BLOB is shortened before the verification opens the file, so A still has 0a0b while
        // B has only 0a.
        MobileSql(destination, "UPDATE BParty SET Pos_mas = X'0a';");
        return VerifyConversion(d, s, destination, ConversionVerificationSettings{});
    });
    try {
        job.job.Run(ConversionDirection::WindowsToAndroid, source);
        FAIL() << "a job whose result differs completed";
    } catch (const baselift::ConversionError& failed) {
        // The check ran on the result under its partial name, which is kept
        // and never put in place.
        try {
            // Rethrowing the stored cause gives back its own type. A cause of another type is not
            // caught here and fails the test.
            std::rethrow_exception(failed.Cause());
        } catch (const VerificationFailed& e) {
            EXPECT_EQ(e.Differences(), 1);
            EXPECT_EQ(std::string(e.what()),
                      "Проверка не пройдена: в \"" + source + "n.partial\" не те же записи, что в \"" + source +
                          "\" (различий: 1; A — исходный файл, B — новый)\n"
                          "BParty nomer 3: поле pos_mas различается: A длина 2: 0a0b | B длина 1: 0a");
        }
        EXPECT_FALSE(std::filesystem::exists(source + "n"));
    }
    EXPECT_EQ(job.ui.Of("info"), std::vector<std::string>{});
    EXPECT_EQ(job.ui.Of("shell"), std::vector<std::string>{});
}

// A window whose Stop is pressed while the new file is being verified.
class StopDuringVerificationUi : public RecordingJobUi {
public:
    // The flag stays false until the check's callback raises it, so the conversion itself runs to
    // its end and the stop falls within the verification.
    bool StopRequested() override { return stopAsked; }
    bool stopAsked = false;
};

TEST(ConversionVerification, AStopDuringTheVerificationEndsItAtOnceAndStopsTheJob) {
    TempDir dir;
    const std::string source = dir.File("games.bbpn");
    testing_support::WriteMobileFile(source, kRows);
    baselift::MobileStore mobile;
    std::unique_ptr<baselift::DesktopStore> desktop = baselift::MakeDesktopStore();
    StopDuringVerificationUi ui;
    ConversionJob job(mobile, *desktop, ui);
    int polls = 0;
    ConversionVerificationSettings settings;
    settings.stopRequested = [&] {
        ++polls;
        ui.stopAsked = true;
        return true;
    };
    job.SetDestinationCheck(VerifyingCheck(settings));
    EXPECT_EQ(job.Run(ConversionDirection::AndroidToWindows, source), ConversionJob::Outcome::Stopped);
    EXPECT_EQ(polls, 1);  // the first record compared ended it: the rest was never read
    EXPECT_FALSE(std::filesystem::exists(dir.File("games.bbp")));
    EXPECT_EQ(job.PartialPath(), dir.File("games.bbp.partial"));
    EXPECT_TRUE(std::filesystem::exists(job.PartialPath()));
    EXPECT_TRUE(ui.Of("info").empty());
    ASSERT_FALSE(ui.Of("message").empty());  // after the refused player's line
    // rfind with position 0 matches only at the start, so this tests how the last message begins.
    // The ASSERT above it guards back() against an empty list.
    EXPECT_EQ(ui.Of("message").back().rfind("Конвертация прервана.", 0), 0u);
}

}  // namespace
