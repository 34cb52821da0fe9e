// The password of an encrypted source as a user meets it under a Russian
// locale: on a terminal the question names the file, a refused password is
// said ("Неверный пароль.") and asked again, three times in all; Ctrl-D at
// the question is a cancel and Ctrl-C a stop (both exit 130, nothing
// written, no engine error); piped, --password-file gives it once and a
// wrong one fails in Russian with the engine's code after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job/JobTexts.h"
#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/system/EncryptedGameDatabase.h"

namespace {

using testing_support::ChildRun;
using testing_support::ChildSetup;

constexpr const char* kPassword = "S3cret-pass";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct EncryptedSource {
    testing_support::TempDir dir;
    std::string source = dir.File("secret.bbp");
    std::string destination = dir.File("secret.bbpn");
    EncryptedSource() {
        testing_support::WriteEncryptedGameDatabase(source, kPassword);
        testing_support::AppendEncryptedGames(source, kPassword, 3, [](int g) { return std::string(10, char('a' + g)); });
    }
    // The conversion on a terminal, the user typing `answers` one per question.
    ChildRun OnTerminal(const std::vector<std::string>& answers, const std::vector<std::string>& extra = {}) const {
        ChildSetup setup;
        setup.output = testing_support::ChildOutput::Terminal;
        setup.environment = {"LANG=ru_RU.UTF-8", "LC_ALL="};
        setup.hangGuard = std::chrono::seconds(30);
        for (const std::string& a : answers) setup.replies.push_back({baselift::texts::PasswordQuestion(source), a});
        std::vector<std::string> args = {"to-mobile", source, "-o", destination};
        args.insert(args.end(), extra.begin(), extra.end());
        return testing_support::RunCli(args, setup);
    }
};

TEST(PasswordPrompt, ARefusedPasswordIsSaidAndAskedAgainUntilTheRightOne) {
    EncryptedSource s;
    const ChildRun r = s.OnTerminal({"wrong\n", "also wrong\n", std::string(kPassword) + "\n"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Count(r.out, baselift::texts::PasswordQuestion(s.source)), 3u) << r.out;
    EXPECT_EQ(Count(r.out, baselift::texts::kWrongPassword), 2u) << r.out;
    EXPECT_EQ(r.out.find("wrong"), std::string::npos) << "echoed: " << r.out;
    EXPECT_EQ(r.out.find(kPassword), std::string::npos) << "echoed: " << r.out;
    EXPECT_TRUE(std::filesystem::exists(s.destination));
}

TEST(PasswordPrompt, ThreeRefusalsEndTheJobInRussianWithTheEngineCode) {
    EncryptedSource s;
    const ChildRun r = s.OnTerminal({"one\n", "two\n", "three\n", std::string(kPassword) + "\n"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(Count(r.out, baselift::texts::PasswordQuestion(s.source)), 3u) << r.out;
    EXPECT_NE(r.out.find(baselift::texts::WrongPasswordFor(s.source) + " (Cannot open database - incorrect password"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("30445"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(s.destination));
}

TEST(PasswordPrompt, CtrlDOrCtrlCAtTheQuestionIsACancelNotAnError) {
    struct Case {
        std::vector<std::string> answers;
        const char* told;
    };
    const Case cases[] = {
        {{"\x04"}, baselift::texts::kPasswordCancelled},                // Ctrl-D at the first question
        {{"wrong\n", "\x04"}, baselift::texts::kPasswordCancelled},     // ... or after a refusal
        {{"\x03"}, baselift::texts::kStoppedNothingWritten},            // Ctrl-C: the stop signal's path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.back() == "\x03" ? "Ctrl-C" : "Ctrl-D after " + std::to_string(c.answers.size() - 1));
        EncryptedSource s;
        const ChildRun r = s.OnTerminal(c.answers);
        EXPECT_EQ(r.status, 130) << r.out;
        EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("30445"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("incorrect"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(baselift::texts::kPartialKeptBefore), std::string::npos) << r.out;
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(s.dir.Path()))
            if (entry.path() != s.source) made.push_back(entry.path().string());
        EXPECT_TRUE(made.empty()) << made.front();
    }
}

// verify asks for the password on a terminal in the same words, and a
// cancel there is a cancel too.
TEST(PasswordPrompt, VerifyAsksTheSameWayAndACancelEndsIt) {
    EncryptedSource s;
    ASSERT_EQ(s.OnTerminal({std::string(kPassword) + "\n"}).status, 0);
    ChildSetup setup;
    setup.output = testing_support::ChildOutput::Terminal;
    setup.environment = {"LANG=ru_RU.UTF-8", "LC_ALL="};
    setup.hangGuard = std::chrono::seconds(30);
    setup.replies = {{baselift::texts::PasswordQuestion(s.source), "bad\n"},
                     {baselift::texts::PasswordQuestion(s.source), "\x04"}};
    const ChildRun r = testing_support::RunCli({"verify", s.source, s.destination}, setup);
    EXPECT_EQ(r.status, 130) << r.out;
    EXPECT_EQ(Count(r.out, baselift::texts::kWrongPassword), 1u) << r.out;
    EXPECT_NE(r.out.find(baselift::texts::kPasswordCancelled), std::string::npos) << r.out;
}

// Piped, the password comes from --password-file, once: a wrong one is not
// asked again (there is no one to ask) and fails in Russian.
TEST(PasswordPrompt, APasswordFileIsTriedOnceAndAWrongOneIsSaidInRussian) {
    EncryptedSource s;
    const std::string wrong = s.dir.File("wrong.txt"), right = s.dir.File("right.txt");
    testing_support::WriteAll(wrong, "guess\n");
    testing_support::WriteAll(right, std::string(kPassword) + "\n");
    ChildSetup setup;
    setup.environment = {"LANG=ru_RU.UTF-8", "LC_ALL="};
    const ChildRun refused =
        testing_support::RunCli({"to-mobile", s.source, "-o", s.destination, "--password-file", wrong}, setup);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("baselift-cli: " + baselift::texts::WrongPasswordFor(s.source) + " ("),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("30445"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(baselift::texts::kWrongPassword), std::string::npos) << "asked again: " << refused.err;
    EXPECT_FALSE(std::filesystem::exists(s.destination));
    // The same on a terminal: the file is what the user chose to give.
    ChildSetup terminal = setup;
    terminal.output = testing_support::ChildOutput::Terminal;
    const ChildRun onTerminal = testing_support::RunCli(
        {"to-mobile", s.source, "-o", s.destination, "--password-file", wrong}, terminal);
    EXPECT_EQ(onTerminal.status, 1) << onTerminal.out;
    EXPECT_EQ(onTerminal.out.find(baselift::texts::PasswordQuestion(s.source)), std::string::npos) << onTerminal.out;

    const ChildRun accepted =
        testing_support::RunCli({"to-mobile", s.source, "-o", s.destination, "--password-file", right}, setup);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
}

}  // namespace
