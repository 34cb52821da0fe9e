// The window's behaviour through a recording view: what a press of each
// control, a key, a close or a drop does, before, during and after a job.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>

#include "app/common/FormMainLogic.h"
#include "app/common/WindowArguments.h"
#include "platform/FilePath.h"
#include "platform/OsError.h"
#include "platform/SystemErrorText.h"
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
    // At rest again: the title, an empty bar without text.
    EXPECT_EQ(view_.caption, "Baselift");
    EXPECT_EQ(view_.bar.text, "");
    EXPECT_EQ(view_.bar.value, 0);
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

// A failure in the middle of the copy: its caption and count do not stay
// on the window under the error box.
TEST_F(FormMainLogicTest, AFailedCopyLeavesTheWindowAtRest) {
    logic_.Shown();
    logic_.OpenFile(SeedMobile("fails.bbpn", 50));
    desktop_.failPostNumbers["bparty"] = 30;
    std::string captionUnderTheError;
    ProgressShown barUnderTheError;
    view_.whileError = [&] {
        captionUnderTheError = view_.caption;
        barUnderTheError = view_.bar;
    };
    logic_.StartClicked();
    ASSERT_EQ(view_.log.size(), 1u);
    EXPECT_EQ(view_.log[0].rfind("error|", 0), 0u) << view_.log[0];
    EXPECT_EQ(captionUnderTheError, "Baselift");
    EXPECT_EQ(barUnderTheError.text, "");
    EXPECT_EQ(barUnderTheError.value, 0);
}

TEST_F(FormMainLogicTest, TheOpenDialogOpensInTheFolderLastUsedKeptAsASetting) {
    logic_.Shown();
    logic_.ChooseFileClicked();  // cancelled: nothing kept
    EXPECT_EQ(view_.openedIn, "");
    EXPECT_TRUE(view_.settings.empty());
    view_.chosen = "/d/games/chosen.bbp";
    logic_.ChooseFileClicked();
    EXPECT_EQ(view_.settings[FormMainLogic::kFolderSetting], "/d/games");
    view_.chosen.reset();
    logic_.ChooseFileClicked();
    EXPECT_EQ(view_.openedIn, "/d/games");
    // A new window (a new run) reads it from the settings.
    RecordingView next;
    next.settings = view_.settings;
    FormMainLogic again(next, mobile_, desktop_);
    again.Shown();
    again.ChooseFileClicked();
    EXPECT_EQ(next.openedIn, "/d/games");
}

// Many players the desktop refuses: no box each, one list after the
// completion box, and its "Сохранить…" writes the CSV.
TEST_F(FormMainLogicTest, SkippedPlayersAreOneListWhoseSaveWritesTheCsv) {
    logic_.Shown();
    const std::string source = SeedMobile("dupes.bbpn", 2);
    std::string sql = "DROP INDEX IndexCodeN; DROP INDEX IndexNameN; INSERT INTO P_name VALUES ";
    for (int i = 0; i < 150; ++i) sql += std::string(i ? "," : "") + "(1, 'Двойник " + std::to_string(i) + "')";
    MobileStore seed;
    seed.SetDatabasePath(source);
    seed.Open();
    ExecSql(seed.Connection(), (sql + ", (2, 'Иванов')").c_str());
    seed.Close();
    logic_.OpenFile(source);
    view_.savesInList = 2;
    // ASCII names: the test folder's helper makes paths of the C locale's text on Windows.
    const std::string csv = dir_.File("list.csv");
    view_.saveAs = {csv, dir_.File("no/such/folder.csv")};
    logic_.StartClicked();

    ASSERT_GE(view_.log.size(), 3u);
    EXPECT_EQ(view_.log[0], "info|Сообщение|Конвертация закончена.\nСкопировано: партий 2, игроков 1 (пропущено 151), "
                            "турниров 0, мест 0.");
    EXPECT_EQ(view_.log[1], "list|Пропущенные игроки|Пропущено игроков: 151 (таблица игроков настольной версии их не "
                            "принимает):");
    EXPECT_EQ(view_.listColumns, (std::vector<std::string>{"Код", "Имя", "Причина", "С кем совпадает"}));
    ASSERT_EQ(view_.rows.size(), 151u);
    EXPECT_EQ(view_.rows[0], (std::vector<std::string>{"1", "Двойник 0", "повторный код", "код 1 уже у игрока «Иванов»"}));
    EXPECT_EQ(view_.rows[150], (std::vector<std::string>{"2", "Иванов", "повторное имя", "это имя уже у игрока с кодом 1"}));
    // The save dialog proposes a name beside the new file and asks before replacing.
    EXPECT_EQ(view_.log[2], "save|Сохранить список пропущенных игроков|" + dir_.File("dupes") + " - пропущенные игроки.csv" +
                                "|*.csv|confirm");
    EXPECT_EQ(view_.log[3], "info|Пропущенные игроки|Список сохранён в \"" + csv + "\".");
    const std::string saved = testing_support::ReadAll(csv);
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBFкод,имя,причина,код совпадающего игрока,имя совпадающего игрока\r\n"
                          "1,Двойник 0,повторный код,1,Иванов\r\n",
                          0),
              0u)
        << saved;
    EXPECT_NE(saved.find("\r\n2,Иванов,повторное имя,1,Иванов\r\n"), std::string::npos);
    // A save that fails says why, and the list stays.
    EXPECT_EQ(view_.log[5].rfind("error|Не удаётся записать список пропущенных игроков в \"" +
                                     dir_.File("no/such/folder.csv") + "\": ",
                                 0),
              0u)
        << view_.log[5];
    EXPECT_EQ(view_.log.back(), "shell|" + dir_.File("dupes.bbp"));
}

// Values the desktop file cannot hold as they are (characters its code page
// lacks, a name cut at a zero character) are told in one list after the
// skipped players', in the job's order, and saved as CSV.
TEST_F(FormMainLogicTest, ChangedValuesAreOneListAfterTheSkippedPlayersWhoseSaveWritesTheCsv) {
    logic_.Shown();
    const std::string source = SeedMobile("changed.bbpn", 3);
    MobileStore seed;
    seed.SetDatabasePath(source);
    seed.Open();
    ExecSql(seed.Connection(),
            "UPDATE BParty SET Kom_name = 'café, \"ï\"' WHERE nomer = 1;"
            "UPDATE BParty SET Kom_name = 'Отличная партия' WHERE nomer = 2;"
            "UPDATE BParty SET Kom_name = 'ход 😀' WHERE nomer = 3;"
            "DROP INDEX IndexCodeN; INSERT INTO P_name VALUES (1, 'Двойник'), (2, 'Ив' || char(0) || 'анов');");
    seed.Close();
    logic_.OpenFile(source);
    view_.savesInList = 1;
    const std::string csv = dir_.File("changed-list.csv");
    view_.saveAs = {std::nullopt, csv};  // the skipped list's save cancelled, then the changed values'
    logic_.StartClicked();

    ASSERT_GE(view_.log.size(), 6u);
    EXPECT_EQ(view_.log[0].rfind("info|Сообщение|Конвертация закончена.\nСкопировано: партий 3 (изменено: 2), игроков 2 "
                                 "(пропущено 1, изменено: 1)",
                                 0),
              0u)
        << view_.log[0];
    EXPECT_EQ(view_.log[1].rfind("list|Пропущенные игроки|", 0), 0u) << view_.log[1];
    EXPECT_EQ(view_.log[3], "list|Изменённые значения|Изменено значений: 3. Новый файл не может хранить их как есть; они "
                            "записаны так, как он может:");
    EXPECT_EQ(view_.listColumns, (std::vector<std::string>{"Таблица", "Запись", "Поле", "Что изменено"}));
    const std::string lost = "символы, которых нет в кодовой странице windows-1251, записаны как \"?\"";
    EXPECT_EQ(view_.rows, (std::vector<std::vector<std::string>>{
                              {"BParty", "nomer 1", "kom_name", lost},
                              {"BParty", "nomer 3", "kom_name", lost},
                              {"p_name", "code 2", "name", "текст обрезан на нулевом символе: записано символов 2 из 7"}}));
    EXPECT_EQ(view_.log[4], "save|Сохранить список изменённых значений|" + dir_.File("changed") +
                                " - изменённые значения.csv|*.csv|confirm");
    EXPECT_EQ(view_.log[5], "info|Изменённые значения|Список сохранён в \"" + csv + "\".");
    EXPECT_EQ(testing_support::ReadAll(csv),
              "\xEF\xBB\xBFтаблица,поле ключа,ключ,поле,что изменено\r\n"
              "BParty,nomer,1,kom_name,\"символы, которых нет в кодовой странице windows-1251, записаны как \"\"?\"\"\"\r\n"
              "BParty,nomer,3,kom_name,\"символы, которых нет в кодовой странице windows-1251, записаны как \"\"?\"\"\"\r\n"
              "p_name,code,2,name,текст обрезан на нулевом символе: записано символов 2 из 7\r\n");
    EXPECT_EQ(view_.log.back(), "shell|" + dir_.File("changed.bbp"));
}

// A job that changed nothing shows no list of changes.
TEST_F(FormMainLogicTest, AJobThatChangedNoValueShowsNoListOfThem) {
    logic_.Shown();
    logic_.OpenFile(SeedMobile("plain.bbpn", 2));
    logic_.StartClicked();
    for (const std::string& line : view_.log) EXPECT_EQ(line.rfind("list|", 0), std::string::npos) << line;
}

// A destination its folder refuses (a read-only folder, a phone's mount):
// the window offers another place and converts there; declined, nothing more.
TEST_F(FormMainLogicTest, ADestinationThatCannotBeWrittenThereIsOfferedAnotherPlace) {
    logic_.Shown();
    view_.settings[FormMainLogic::kFolderSetting] = dir_.File("elsewhere");
    std::filesystem::create_directory(dir_.File("elsewhere"));
    logic_.OpenFile(SeedMobile("ro.bbpn", 3));
    desktop_.writeEmptyFileError = platform::kOsErrorReadOnly;
    view_.answers = {true};
    view_.saveAs = {dir_.File("elsewhere/ro.bbp")};
    logic_.StartClicked();
    ASSERT_GE(view_.log.size(), 3u);
    // It names the file the user knows of, with the system's reason, not the partial name.
    EXPECT_EQ(view_.log[0], "ask|Сохранить в другом месте|Новый файл \"" + dir_.File("ro.bbp") +
                                "\" нельзя записать в его папку: " + platform::SystemErrorText(platform::kOsErrorReadOnly) +
                                ".\n\nВыбрать, куда его сохранить?");
    // Proposed in the folder last used, under the name it would have had.
    const std::string proposed = platform::Utf8Path(platform::FsPath(dir_.File("elsewhere")) / "ro.bbp");
    EXPECT_EQ(view_.log[1], "save|Куда сохранить новый файл|" + proposed + "|*.bbp");
    EXPECT_EQ(view_.log[2].rfind("info|Сообщение|Конвертация закончена.", 0), 0u) << view_.log[2];
    EXPECT_EQ(view_.destination, dir_.File("elsewhere/ro.bbp"));
    EXPECT_EQ(desktop_.tables["bparty"].rows.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("ro.bbp")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("ro.bbp.partial")));

    view_.log.clear();
    desktop_.writeEmptyFileError = platform::kOsErrorReadOnly;
    view_.answers = {false};
    logic_.StartClicked();
    ASSERT_EQ(view_.log.size(), 1u);  // the question told the reason: no error box after it
    EXPECT_EQ(view_.log[0].rfind("ask|Сохранить в другом месте|", 0), 0u) << view_.log[0];
    EXPECT_EQ(view_.caption, "Baselift");
}

// A damaged desktop source: the window offers the repair and, once it is
// done (the backup named), converts the repaired file.
TEST_F(FormMainLogicTest, ADamagedSourceIsOfferedARepairThenConverted) {
    logic_.Shown();
    const std::string source = dir_.File("broken.bbp");
    testing_support::WriteFakeDesktopFile(source);
    desktop_.damagedSource = true;
    std::vector<std::string> repaired;
    logic_.SetSourceRepair([&](const std::string& path) {
        repaired.push_back(path);
        desktop_.damagedSource = false;
        return FormMainLogic::RepairResult{path + ".bak", ""};
    });
    logic_.OpenFile(source);
    view_.answers = {true, true};  // repair: yes; convert now: yes
    logic_.StartClicked();
    EXPECT_EQ(repaired, (std::vector<std::string>{source}));
    ASSERT_GE(view_.log.size(), 3u);
    EXPECT_EQ(view_.log[0].rfind("ask|Восстановить файл|Invalid page type", 0), 0u) << view_.log[0];
    EXPECT_NE(view_.log[0].find("Восстановить его сейчас?"), std::string::npos);
    EXPECT_EQ(view_.log[1], "ask|Восстановить файл|Файл \"" + source + "\" восстановлен; прежний сохранён как \"" +
                                source + ".bak\". Конвертировать его теперь?");
    EXPECT_EQ(view_.log[2].rfind("info|Сообщение|Конвертация закончена.", 0), 0u) << view_.log[2];
    EXPECT_TRUE(std::filesystem::exists(dir_.File("broken.bbpn")));

    // Declined: nothing is repaired and no error box follows the question.
    view_.log.clear();
    desktop_.damagedSource = true;
    view_.answers = {false};
    logic_.StartClicked();
    EXPECT_EQ(repaired.size(), 1u);
    EXPECT_EQ(view_.log.size(), 1u);
}

// The engine asks its own repair question when it finds a file not closed
// properly: a No there is the answer, so the window neither asks again nor
// shows an error box. A job whose question was not declined still gets the
// window's offer (the answer is forgotten between jobs).
TEST_F(FormMainLogicTest, TheEnginesRepairQuestionDeclinedIsTheOnlyQuestion) {
    RepairQuestion question;
    logic_.SetRepairQuestion(&question);
    logic_.SetSourceRepair([&](const std::string& path) -> FormMainLogic::RepairResult {
        ADD_FAILURE() << "repaired after a No: " << path;
        return {};
    });
    logic_.Shown();
    const std::string source = dir_.File("unclosed.bbp");
    testing_support::WriteFakeDesktopFile(source);
    logic_.OpenFile(source);
    desktop_.damagedSource = true;
    desktop_.whileOpeningSource = [&] { question.Answered(false); };
    logic_.StartClicked();
    EXPECT_TRUE(view_.log.empty()) << view_.log.front();
    EXPECT_EQ(view_.caption, "Baselift");

    // The next job, damaged where the engine asks nothing: the window offers.
    view_.answers = {false};
    logic_.StartClicked();
    ASSERT_EQ(view_.log.size(), 1u);
    EXPECT_EQ(view_.log[0].rfind("ask|Восстановить файл|", 0), 0u) << view_.log[0];
}

// The password of an encrypted source asked during the window's repair:
// Cancel ends the repair as it ends a conversion, without an error box.
TEST_F(FormMainLogicTest, ACancelledPasswordDuringTheRepairShowsNoErrorBox) {
    PasswordWindow window;
    logic_.SetPasswordWindow(&window);
    bool cancel = true;
    logic_.SetSourceRepair([&](const std::string&) -> FormMainLogic::RepairResult {
        window.Answered(!cancel);
        throw platform::KindedError("Cannot open database - incorrect password - Native error: 30445",
                                    platform::ErrorKind::WrongPassword);
    });
    logic_.Shown();
    const std::string source = dir_.File("locked.bbp");
    testing_support::WriteFakeDesktopFile(source);
    logic_.OpenFile(source);
    desktop_.damagedSource = true;
    view_.answers = {true};  // repair: yes
    logic_.StartClicked();
    ASSERT_EQ(view_.log.size(), 1u);
    EXPECT_EQ(view_.log[0].rfind("ask|Восстановить файл|", 0), 0u) << view_.log[0];

    // Three refusals instead of a cancel are a failure, told once.
    cancel = false;
    view_.log.clear();
    view_.answers = {true};
    logic_.StartClicked();
    ASSERT_EQ(view_.log.size(), 2u);
    EXPECT_EQ(view_.log[1], "error|Cannot open database - incorrect password - Native error: 30445");
}

TEST(WindowArgumentsTest, HelpAndVersionAnswerAndAnUnknownOptionIsRefused) {
    using Action = WindowArguments::Action;
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::string file;
        int status;
    } cases[] = {
        {{}, Action::OpenWindow, "", 0},
        {{"games.bbp"}, Action::OpenWindow, "games.bbp", 0},
        {{"--help"}, Action::PrintHelp, "", 0},
        {{"-h"}, Action::PrintHelp, "", 0},
        {{"games.bbp", "--version"}, Action::PrintVersion, "", 0},
        {{"--bogus"}, Action::Refuse, "", 2},
        {{"--", "--help"}, Action::OpenWindow, "--help", 0},  // a file of that name
        {{"-"}, Action::OpenWindow, "-", 0},
    };
    for (const Case& c : cases) {
        const WindowArguments parsed = ParseWindowArguments(c.args);
        EXPECT_EQ(parsed.action, c.action) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.file, c.file) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.exitStatus, c.status) << testing::PrintToString(c.args);
    }
    EXPECT_EQ(ParseWindowArguments({"--help"}).text.rfind("Usage: baselift [FILE]\n", 0), 0u);
    EXPECT_EQ(ParseWindowArguments({"--version"}).text.rfind("baselift ", 0), 0u);
    EXPECT_EQ(ParseWindowArguments({"--bogus"}).text, "baselift: unknown option: --bogus\nRun 'baselift --help' for the options.\n");
}

}  // namespace
