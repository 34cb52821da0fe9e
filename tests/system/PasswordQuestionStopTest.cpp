// Ctrl-C (or another stop signal) while the password question of an
// encrypted source waits on the terminal ends the program at once with the
// signal's status and writes nothing: the source is opened, its password
// asked for, before any file is made.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/system/EncryptedGameDatabase.h"
#include "job/JobTexts.h"

namespace {

TEST(PasswordQuestion, AStopWhileItWaitsEndsAtOnceAndWritesNothing) {
    testing_support::TempDir dir;
    const std::string source = dir.File("secret.bbp");
    testing_support::WriteEncryptedGameDatabase(source, "S3cret-pass");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        testing_support::ChildSetup setup;
        setup.output = testing_support::ChildOutput::Terminal;
        setup.signal = signal;
        setup.signalAfter = std::chrono::milliseconds(2000);
        setup.hangGuard = std::chrono::seconds(20);
        const auto r = testing_support::RunCli({"to-mobile", source, "-o", dir.File("out.bbpn")}, setup);
        EXPECT_EQ(r.status, 128 + signal) << r.out;
        EXPECT_NE(r.out.find(baselift::texts::kStoppedNothingWritten), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(baselift::texts::kPartialKeptBefore), std::string::npos) << r.out;
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path() != source) made.push_back(entry.path().string());
        EXPECT_TRUE(made.empty()) << made.front();
    }
}

}  // namespace
