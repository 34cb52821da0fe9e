// A damaged desktop file read by the conversion job: the job completes or
// fails with an error, never anything worse.

#include <gtest/gtest.h>

#include <random>

#include "job/ConversionJob.h"
#include "desktop/EngineDesktopStore.h"
#include "mobile/MobileStore.h"
#include "tests/TempDir.h"
#include "tests/job/RecordingJobUi.h"
#include "tests/engine/components/ComponentsTestSupport.h"

namespace {

using baselift::ConversionDirection;
using baselift::ConversionJob;
using baselift::EngineDesktopStore;
using baselift::FieldValue;

// Builds one sound file, then damages a fresh copy of its bytes in each of 60 rounds. How many
// rounds succeed is left open.
TEST(DamagedFileTest, FlippedBytesGiveResultsOrErrorsOnly) {
    testing_support::TemplateFile file;
    {
        EngineDesktopStore store;
        store.SetFileName(file.Path());
        store.Open();
        auto& games = store.OpenTable("BParty", "IndexNomer");
        for (int i = 0; i < 60; ++i) {
            games.Append();
            // 37 and 50 share no factor, so i from 0 to 49 gives each nomer once and the last ten
            // records repeat earlier ones: i = 50 gives 0 again, as i = 0 did.
            games.SetValue("nomer", FieldValue::Integer(i * 37 % 50));
            games.SetValue("kom_name", FieldValue::Text(u"Комментарий " + std::u16string(size_t(i), u'ж')));
            // Blob sizes run from 0 to 5310 bytes, so the longest do not fit in one 4056-byte
            // page.
            games.SetValue("Pos_mas", FieldValue::Blob(baselift::Bytes(size_t(i * 90), uint8_t(i))));
            games.Post();
        }
        auto& players = store.OpenTable("p_name", "IndexCode");
        for (int i = 0; i < 40; ++i) {
            players.Append();
            players.SetValue("code", FieldValue::Integer(i));
            players.SetValue("name", FieldValue::Text(u"Игрок " + std::u16string(size_t(i + 1), u'ы')));
            players.Post();
        }
        store.Close();
    }
    const std::string original = testing_support::ReadAll(file.Path());
    // The fixed seed makes the generator give the same draws on every run, so a failing round can
    // be repeated.
    std::mt19937 random(20261220);
    int completed = 0, failed = 0;
    for (int round = 0; round < 60; ++round) {
        std::string damaged = original;
        for (int k = 0; k < 8; ++k) {
            const size_t at = 380 + random() % (damaged.size() - 380);  // pages, not the header
            damaged[at] = char(random());
        }
        const std::string path = file.Dir().File("damaged" + std::to_string(round) + ".bbp");
        testing_support::WriteAll(path, damaged);
        // Stores and UI are new in each round, so a failed job leaves no state to the next.
        baselift::MobileStore mobile;
        EngineDesktopStore desktop;
        testing_support::RecordingJobUi ui;
        ConversionJob job(mobile, desktop, ui);
        try {
            job.Run(ConversionDirection::WindowsToAndroid, path);
            ++completed;
            EXPECT_EQ(ui.Of("info").size(), 1u);  // the completion box
        } catch (const std::exception& e) {
            ++failed;
            EXPECT_TRUE(ui.Of("info").empty()) << e.what();
            EXPECT_NE(std::string(e.what()), "");
        }
    }
    // Each round that returns here has raised exactly one counter; an exception not derived from
    // std::exception would end the test earlier.
    EXPECT_EQ(completed + failed, 60);
}

}  // namespace
