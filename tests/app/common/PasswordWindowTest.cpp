// The password window's behaviour through the window's logic, with a real
// encrypted desktop file: each question names the file and, after a
// refusal, says so; three refusals end the job with one error box in
// Russian; a Cancel ends it with none.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>

#include "app/common/FormMainLogic.h"
#include "app/common/PasswordWindow.h"
#include "desktop/DesktopStoreFactory.h"
#include "engine/components/NEVDatabaseDialogs.h"
#include "job/JobTexts.h"
#include "mobile/MobileStore.h"
#include "tests/TempDir.h"
#include "tests/system/EncryptedGameDatabase.h"

using namespace baselift;

namespace {

// The view records the boxes; every question is answered yes.
class BoxesView : public FormMainView {
public:
    std::string SourceText() const override { return source; }
    void SetSourceText(const std::string& path) override { source = path; }
    void SetDestinationText(const std::string&) override {}
    // Fixed to the desktop-to-mobile way, because the fixture's source is an encrypted desktop
    // file; the result is therefore expected at the source path with "n" added.
    ConversionDirection SelectedDirection() const override { return ConversionDirection::WindowsToAndroid; }
    void SelectDirection(ConversionDirection) override {}
    void SetCaption(const std::string&) override {}
    void SetChoiceEnabled(bool) override {}
    void SetStartButton(const std::string&, bool) override {}
    void ShowProgress(const ProgressShown&) override {}
    void ProcessEvents() override {}
    void CloseWindow() override {}
    bool AskYesNo(const std::string&, const std::string&, QuestionIcon) override { return true; }
    void Information(const std::string&, const std::string& text) override { boxes.push_back("info|" + text); }
    void Message(const std::string& text) override { boxes.push_back("message|" + text); }
    void Error(const std::string& text) override { boxes.push_back("error|" + text); }
    // No value stands for a closed file dialog; the tests set the source text directly instead of
    // choosing it.
    std::optional<std::string> ChooseFile(const std::vector<FileFilter>&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ChooseSaveFile(const std::string&, const std::string&, const std::vector<FileFilter>&,
                                              bool) override {
        return std::nullopt;
    }
    void ShowList(const std::string& caption, const std::string&, const std::vector<std::string>&,
                  const std::vector<std::vector<std::string>>&, const std::function<void()>&) override {
        boxes.push_back("list|" + caption);
    }
    std::string StoredSetting(const std::string&) const override { return {}; }
    void StoreSetting(const std::string&, const std::string&) override {}
    void ShowInFileManager(const std::string&) override {}

    std::string source;
    std::vector<std::string> boxes;
};

// A drawing of the password window that types the scripted answers (none: Cancel).
class ScriptedPasswordWindow : public TNEVDatabaseDialogs {
public:
    // Plays one round of the password question: it records the text the real window would show,
    // takes the next scripted answer and passes the outcome through PasswordWindow::Answered, so
    // that the logic under test learns of a Cancel as it would from a drawn window.
    bool AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) override {
        questions.push_back(PasswordWindow::Texts(fileName, wrongBefore).question);
        // Stays empty both for a scripted nullopt and when the answers have run out, so a test
        // that is asked more often than it planned gets a Cancel and not an endless loop.
        std::optional<std::string> typed;
        if (!answers.empty()) {
            typed = answers.front();
            answers.pop_front();
        }
        // Answered has to hear of every outcome, the Cancel included. The dereference below relies
        // on it returning false when nothing was typed; on that path the caller's password is left
        // as it was.
        if (!window.Answered(typed.has_value())) return false;
        password = *typed;
        return true;
    }
    bool AskRepair() override { return false; }
    void ShowOldFormat() override {}
    void ShowRepairLog(const std::string&) override {}
    void ShowWait() override {}
    bool WaitProgress(int) override { return true; }
    void CloseWait() override {}

    // Shared by both sides: AskPassword reports answers to it, and SetUp hands the same object to
    // the logic. With two separate objects the logic would not see the Cancel.
    PasswordWindow window;
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> questions;
};

// Joins the real desktop and mobile stores to the window's logic, with the view and the password
// window scripted. A test fills dialogs_.answers, calls StartClicked and reads the questions and
// boxes afterwards.
class PasswordWindowTest : public ::testing::Test {
protected:
    // The encrypted file has to exist before a job starts, and the logic gets the password window
    // before Shown, as part of its setting up.
    void SetUp() override {
        testing_support::WriteEncryptedGameDatabase(source_, "geheim");
        logic_.SetPasswordWindow(&dialogs_.window);
        logic_.Shown();
        view_.source = source_;
    }

    std::string Question(bool wrongBefore) const { return PasswordWindow::Texts(source_, wrongBefore).question; }

    // The order of these members matters: source_ is built from dir_, desktop_ takes the address
    // of dialogs_, and logic_ is given view_, mobile_ and desktop_. Destruction runs the other
    // way, so logic_ goes before what it was given.
    testing_support::TempDir dir_;
    std::string source_ = dir_.File("secret.bbp");
    MobileStore mobile_;
    ScriptedPasswordWindow dialogs_;
    std::unique_ptr<DesktopStore> desktop_ = MakeDesktopStore(&dialogs_);
    BoxesView view_;
    FormMainLogic logic_{view_, mobile_, *desktop_};
};

TEST_F(PasswordWindowTest, TheQuestionNamesTheFileAndARefusalIsSaidAboveIt) {
    EXPECT_EQ(Question(false), "Пароль базы \"" + source_ + "\":");
    EXPECT_EQ(Question(true), std::string("Неверный пароль.\n") + Question(false));
    dialogs_.answers = {std::string("wrong"), std::string("geheim")};
    logic_.StartClicked();
    // One question per answer: the first is plain, and the second carries the refusal line because
    // "wrong" was typed before it.
    EXPECT_EQ(dialogs_.questions, (std::vector<std::string>{Question(false), Question(true)}));
    ASSERT_FALSE(view_.boxes.empty());
    EXPECT_EQ(view_.boxes.back().rfind("info|", 0), 0u) << view_.boxes.back();  // the completion box
    EXPECT_TRUE(std::filesystem::exists(source_ + "n"));
}

TEST_F(PasswordWindowTest, ThreeRefusalsShowOneErrorInRussianWithTheEngineCode) {
    // The fourth answer is the right password. It must stay unused: the job has to give up after
    // three refusals, so three questions are expected and not four.
    dialogs_.answers = {std::string("one"), std::string("two"), std::string("three"), std::string("geheim")};
    logic_.StartClicked();
    EXPECT_EQ(dialogs_.questions.size(), 3u);
    ASSERT_EQ(view_.boxes.size(), 1u);
    // rfind with position 0 matches at the start alone, so this is a prefix test. The engine's
    // code follows in brackets and is looked for separately below.
    EXPECT_EQ(view_.boxes[0].rfind("error|" + texts::WrongPasswordFor(source_) + " (", 0), 0u) << view_.boxes[0];
    EXPECT_NE(view_.boxes[0].find("30445"), std::string::npos) << view_.boxes[0];
}

TEST_F(PasswordWindowTest, ACancelEndsTheJobWithoutAnErrorBoxAndTheNextJobAsksAfresh) {
    dialogs_.answers = {std::string("wrong"), std::nullopt};
    logic_.StartClicked();
    EXPECT_EQ(dialogs_.questions.size(), 2u);
    // The streamed front() is evaluated only if the check fails, that is, when there is a box to
    // show; with an empty list it is not reached.
    EXPECT_TRUE(view_.boxes.empty()) << view_.boxes.front();
    // A cancelled job leaves neither the destination nor its partial file behind.
    EXPECT_FALSE(std::filesystem::exists(source_ + "n"));
    EXPECT_FALSE(std::filesystem::exists(source_ + "n.partial"));

    // A later failure is shown again: the cancel is forgotten with its job.
    dialogs_.questions.clear();
    dialogs_.answers = {std::string("a"), std::string("b"), std::string("c")};
    logic_.StartClicked();
    // The new job begins with the plain question, so the refusal from the job before is not
    // carried over.
    EXPECT_EQ(dialogs_.questions.front(), Question(false));
    ASSERT_EQ(view_.boxes.size(), 1u);
    EXPECT_EQ(view_.boxes[0].rfind("error|", 0), 0u);
}

}  // namespace
