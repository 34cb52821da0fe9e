// The window's behaviour through a recording view: what a press of each
// control, a key, a close or a drop does, before, during and after a job.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "app/common/FormMainLogic.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileTemplate.h"
#include "mobile/SqliteStatement.h"
#include "tests/TempDir.h"
#include "tests/job/InMemoryDesktopStore.h"

using namespace baselift;

namespace {

class RecordingView : public FormMainView {
public:
    std::string SourceText() const override { return source; }
    void SetSourceText(const std::string& path) override { source = path; }
    void SetDestinationText(const std::string& path) override { destination = path; }
    ConversionDirection SelectedDirection() const override { return direction; }
    void SelectDirection(ConversionDirection d) override { direction = d; }
    void SetCaption(const std::string& c) override { caption = c; }
    void SetChoiceEnabled(bool enabled) override { choiceEnabled = enabled; }
    void SetStartButton(const std::string& c, bool withImage) override {
        startCaption = c;
        startImage = withImage;
    }
    void ShowProgress(const ProgressShown& progress) override {
        bar = progress;
        if (progress.value > 0 && duringCopy) std::exchange(duringCopy, nullptr)();
    }
    void ProcessEvents() override {}
    void CloseWindow() override { closed = true; }
    bool AskYesNo(const std::string& c, const std::string& text, QuestionIcon) override {
        log.push_back("ask|" + c + "|" + text);
        if (whileAsked) std::exchange(whileAsked, nullptr)();
        const bool a = answers.empty() ? true : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a;
    }
    void Information(const std::string& c, const std::string& text) override { log.push_back("info|" + c + "|" + text); }
    void Message(const std::string& text) override { log.push_back("message|" + text); }
    void Error(const std::string& text) override {
        log.push_back("error|" + text);
        if (whileError) std::exchange(whileError, nullptr)();
    }
    std::optional<std::string> ChooseFile(const std::vector<FileFilter>& filters, const std::string& folder) override {
        for (const FileFilter& f : filters) log.push_back("filter|" + f.text + "|" + f.pattern);
        openedIn = folder;
        return chosen;
    }
    std::optional<std::string> ChooseSaveFile(const std::string& c, const std::string& proposed,
                                              const std::vector<FileFilter>& filters, bool confirmReplace) override {
        log.push_back("save|" + c + "|" + proposed + "|" + filters.front().pattern + (confirmReplace ? "|confirm" : ""));
        if (whileSaving) std::exchange(whileSaving, nullptr)();
        const std::optional<std::string> s = saveAs.empty() ? std::nullopt : saveAs.front();
        if (!saveAs.empty()) saveAs.pop_front();
        return s;
    }
    void ShowList(const std::string& c, const std::string& heading, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& r, const std::function<void()>& save) override {
        log.push_back("list|" + c + "|" + heading);
        listColumns = columns;
        rows = r;
        for (int i = 0; i < savesInList; ++i) save();
    }
    std::string StoredSetting(const std::string& key) const override {
        const auto it = settings.find(key);
        return it == settings.end() ? std::string() : it->second;
    }
    void StoreSetting(const std::string& key, const std::string& value) override { settings[key] = value; }
    void ShowInFileManager(const std::string& path) override { log.push_back("shell|" + path); }

    std::string source = "left over", destination = "left over", caption, startCaption = "Начать";
    ConversionDirection direction = ConversionDirection::WindowsToAndroid;
    bool choiceEnabled = true, startImage = true, closed = false;
    ProgressShown bar;
    std::deque<bool> answers;
    std::function<void()> duringCopy;  // once, at the first step of a copy
    std::function<void()> whileAsked;  // once, inside the next question
    std::function<void()> whileError;  // once, inside the next error box
    std::optional<std::string> chosen;
    std::string openedIn;  // the folder the open dialog was last opened in
    std::deque<std::optional<std::string>> saveAs;  // the save dialog's answers, in turn (then: cancel)
    std::function<void()> whileSaving;  // once, inside the next save dialog
    int savesInList = 0;                 // presses of "Сохранить…" in the list dialog
    std::vector<std::string> listColumns;
    std::vector<std::vector<std::string>> rows;
    std::map<std::string, std::string> settings;
    std::vector<std::string> log;
};

class FormMainLogicTest : public ::testing::Test {
protected:
    // A mobile file with `games` games and one player.
    std::string SeedMobile(const std::string& name, int games) {
        const std::string path = dir_.File(name);
        schema::WriteEmptyMobileFile(path);
        MobileStore seed;
        seed.SetDatabasePath(path);
        seed.Open();
        ExecSql(seed.Connection(), ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                    std::to_string(games) +
                                    ") INSERT INTO BParty (nomer) SELECT i FROM n;"
                                    "INSERT INTO P_name VALUES (1, 'Иванов');")
                                       .c_str());
        return path;
    }

    testing_support::TempDir dir_;
    MobileStore mobile_;
    testing_support::InMemoryDesktopStore desktop_;
    RecordingView view_;
    FormMainLogic logic_{view_, mobile_, desktop_};
};

TEST_F(FormMainLogicTest, AFileGivenBeforeTheWindowShowsWaitsForItAndTurnsTheDirection) {
    const std::string source = SeedMobile("given.bbpn", 1);
    logic_.OpenFile(source);
    EXPECT_EQ(view_.source, "left over");  // nothing shown yet
    logic_.Shown();
    EXPECT_EQ(view_.source, source);
    EXPECT_EQ(view_.destination, "");
    EXPECT_EQ(view_.direction, ConversionDirection::AndroidToWindows);
    EXPECT_EQ(logic_.FilterText(), "База партий Varen7 ABDROID (*.bbpn)|*.bbpn");
}

TEST_F(FormMainLogicTest, TheDialogOffersTheDirectionsFilesThenAllAndACancelKeepsTheSource) {
    logic_.Shown();
    view_.source = "/d/kept.bbp";
    logic_.ChooseFileClicked();
    EXPECT_EQ(view_.source, "/d/kept.bbp");
    view_.direction = ConversionDirection::AndroidToWindows;
    view_.chosen = "/d/chosen.bbpn";
    logic_.ChooseFileClicked();
    EXPECT_EQ(view_.source, "/d/chosen.bbpn");
    EXPECT_EQ(view_.log, (std::vector<std::string>{"filter|База партий Varen7 WINDOWS (*.bbp)|*.bbp",
                                                   "filter|Все файлы (*)|*",
                                                   "filter|База партий Varen7 ABDROID (*.bbpn)|*.bbpn",
                                                   "filter|Все файлы (*)|*"}));
}

// During the copy: Enter does nothing, Start asks to stop, a drop is
// refused; a close asks too and, once confirmed, stops the job at the next
// record and closes the window when the job has ended.
TEST_F(FormMainLogicTest, DuringTheCopyOnlyStopAndCloseAct) {
    logic_.Shown();
    logic_.OpenFile(SeedMobile("long.bbpn", 200));
    view_.answers = {false, true};  // stop: no; close: yes
    bool closedAtOnce = true;
    view_.duringCopy = [&] {
        EXPECT_FALSE(view_.choiceEnabled);
        EXPECT_EQ(view_.startCaption, "Остановить");
        EXPECT_FALSE(view_.startImage);
        logic_.EnterPressed();
        EXPECT_TRUE(view_.log.empty());
        EXPECT_EQ(logic_.AcceptedDrop({dir_.File("other.bbp")}), "");
        logic_.StartClicked();
        EXPECT_FALSE(logic_.StopRequested());
        closedAtOnce = logic_.CloseRequested();
        EXPECT_TRUE(logic_.StopRequested());
        EXPECT_FALSE(view_.closed);
    };
    logic_.EnterPressed();
    EXPECT_FALSE(closedAtOnce);
    EXPECT_TRUE(view_.closed);
    ASSERT_EQ(view_.log.size(), 3u);
    EXPECT_EQ(view_.log[0], "ask|Baselift|Прервать конвертацию?");
    EXPECT_EQ(view_.log[1], "ask|Baselift|Прервать конвертацию?");
    EXPECT_EQ(view_.log[2].rfind("message|Конвертация прервана.", 0), 0u) << view_.log[2];
    EXPECT_LT(desktop_.tables["bparty"].rows.size(), 200u);
    EXPECT_TRUE(view_.choiceEnabled);
    EXPECT_EQ(view_.startCaption, "Начать");
    EXPECT_TRUE(view_.startImage);
    EXPECT_TRUE(logic_.CloseRequested());
}

// While the replace question is open nothing can be stopped yet and no
// second job starts; a close then asks, and the job stops at its first record.
TEST_F(FormMainLogicTest, StartOrCloseDuringTheReplaceQuestion) {
    logic_.Shown();
    const std::string source = SeedMobile("again.bbpn", 3);
    testing_support::WriteAll(dir_.File("again.bbp"), "the old destination");
    view_.answers = {true, true};  // replace: yes; stop: yes
    view_.whileAsked = [&] {
        logic_.StartClicked();
        EXPECT_FALSE(logic_.CloseRequested());
    };
    logic_.OpenFile(source);
    logic_.StartClicked();
    EXPECT_EQ(desktop_.templatesWritten, 1);
    EXPECT_EQ(desktop_.tables["bparty"].rows.size(), 1u);
    EXPECT_EQ(view_.log.back().rfind("message|Конвертация прервана.", 0), 0u) << view_.log.back();
    EXPECT_TRUE(view_.closed);
    EXPECT_EQ(testing_support::ReadAll(dir_.File("again.bbp")), "the old destination");
}

// The job is over once its error shows: closing then needs no question.
TEST_F(FormMainLogicTest, AFailedJobHasEndedWhenItsErrorShows) {
    logic_.Shown();
    view_.source = dir_.File("missing.bbp");
    bool closes = false;
    view_.whileError = [&] { closes = logic_.CloseRequested(); };
    logic_.StartClicked();
    EXPECT_TRUE(closes);
    ASSERT_EQ(view_.log.size(), 1u);
    EXPECT_EQ(view_.log[0], "error|\"" + dir_.File("missing.bbp") + "\" не существует; ничего не записано.");
}

TEST_F(FormMainLogicTest, ACompletedJobShowsTheCountsAndTheFileAndTheTitleAgain) {
    logic_.Shown();
    logic_.OpenFile(SeedMobile("done.bbpn", 4));
    logic_.StartClicked();
    EXPECT_EQ(view_.log, (std::vector<std::string>{
                             "info|Сообщение|Конвертация закончена.\nСкопировано: партий 4, игроков 1, турниров 0, мест 0.",
                             "shell|" + dir_.File("done.bbp")}));
    EXPECT_EQ(view_.destination, dir_.File("done.bbp"));
    EXPECT_EQ(view_.caption, "Baselift");
    EXPECT_EQ(view_.bar.text, "копируем список мест: 0 из 0 (100 %)");
    EXPECT_FALSE(view_.closed);
}

}  // namespace
