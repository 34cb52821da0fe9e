// FormMain driven as a user would: clicks on its controls, dialogs answered
// through the same interface the window uses.
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <filesystem>

#include "tests/TempDir.h"
#include "tests/job/InMemoryDesktopStore.h"
#include "app/qt/AuricStyle.h"
#include "app/qt/Translations.h"
#include "app/qt/DatabaseDialogs.h"
#include "desktop/DesktopSourceRepair.h"
#include "desktop/DesktopStoreFactory.h"
#include "app/qt/Unit_main.h"
#include "mobile/MobileStore.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"
#include "verify/ConversionVerification.h"

using namespace baselift;

namespace {

// Runs the main window through its real controls and checks what the user would see and what ends
// up on disk. The window asks its questions through WindowDialogs, and ScriptedDialogs answers
// them from queues, logs them as "kind|caption|text" lines and lets a test act while a dialog is
// open. A click on the start button returns when the job is over, so tests watch a running job
// through the progress bar's signal. Most window checks use the fixture's in-memory desktop store;
// tests about files and repair build their own window on the real one.
class ScriptedDialogs : public WindowDialogs {
public:
    bool AskYesNo(QWidget*, const QString& caption, const QString& text) override {
        log << "ask|" + caption + "|" + text;
        if (onAsk) onAsk();
        if (answers.empty()) return answerYes;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void Information(QWidget*, const QString& caption, const QString& text) override {
        log << "info|" + caption + "|" + text;
    }
    void Message(QWidget*, const QString& text) override { log << "message|" + text; }
    void Error(QWidget*, const QString& text) override { log << "error|" + text; }
    // Notes the filters and lets the test look at the dialog while it still exists, then gives the
    // next scripted choice. With no choice left it answers as a cancelled dialog does.
    std::optional<QString> ChooseFile(QFileDialog& dialog) override {
        filters << dialog.nameFilters().join(";;");
        if (whileChoosing) whileChoosing(dialog);
        if (choices.empty()) return std::nullopt;
        auto c = choices.front();
        choices.pop_front();
        return c;
    }
    // The dialog is not shown: the test's callback works on its widgets directly, and the return
    // stands for closing it.
    void Run(QDialog& dialog) override {
        log << "dialog|" + dialog.windowTitle();
        if (whileDialog) whileDialog(dialog);
    }
    // A key that was not stored gives an empty string, the default of QMap::value.
    QString Setting(const QString& key) override { return settings.value(key); }
    void SetSetting(const QString& key, const QString& value) override { settings[key] = value; }
    void ShowInFileManager(const QString& path) override { log << "shell|" + path; }

    std::function<void(QDialog&)> whileDialog;  // runs while a dialog of the window's own is open
    // Kept in memory per object, so a test neither reads nor changes the user's real settings.
    QMap<QString, QString> settings;
    // Answers to the questions, in turn; answerYes once they are used up.
    std::deque<bool> answers;
    std::function<void()> onAsk;  // runs inside the question, as a user acting while it is open
    std::function<void(QFileDialog&)> whileChoosing;  // runs while the file dialog is open
    bool answerYes = true;
    // Queue for open and save dialogs alike, in the order they come up; an entry of nullopt is a
    // Cancel.
    std::deque<std::optional<QString>> choices;
    QStringList log;
    QStringList filters;
};

// Gives 0 when the path cannot be examined.
uint64_t InodeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

// Linux lists one entry per thread of the process in this folder, so counting the entries counts
// the threads.
size_t Threads() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Whether this process holds an inotify watch on `folder`, as the kernel
// lists them in /proc/self/fdinfo ("inotify wd:1 ino:a7e058 ...").
bool FolderIsWatched(const std::filesystem::path& folder) {
    const uint64_t inode = InodeOf(folder);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(fd.path());
        std::string line;
        while (std::getline(info, line)) {
            // The number after " ino:" is hexadecimal, hence base 16, and starts 5 characters
            // further on. In "inotify wd:1 ino:a7e058 ..." the parse begins at "a7e058" and stops
            // at the space.
            const size_t at = line.find(" ino:");
            // The position is tested before it is used: on a line without " ino:" the sum would
            // point outside the text.
            if (line.rfind("inotify ", 0) == 0 && at != std::string::npos &&
                std::strtoull(line.c_str() + at + 5, nullptr, 16) == inode)
                return true;
        }
    }
    return false;
}

}  // namespace

// Qt Test calls init before and cleanup after every test slot, so each one gets a new window,
// folder, desktop store and dialogs. mobile_ alone lives on from test to test. Helpers stand
// outside the slots section, or they would be run as tests.
class FormMainTest : public QObject {
    Q_OBJECT

private slots:
    // The window is built last because it is given the stores and the dialogs. The wait makes sure
    // it is really on the screen before a test clicks in it.
    void init() {
        dir_ = std::make_unique<testing_support::TempDir>();
        desktop_ = std::make_unique<testing_support::InMemoryDesktopStore>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<FormMain>(mobile_, *desktop_, *dialogs_);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // The window goes first, while the objects it was given still exist; the next init replaces
    // them. The mobile store outlives the test, so it is closed here, before its folder is
    // removed.
    void cleanup() {
        form_.reset();
        mobile_.Close();
        dir_.reset();
    }

    void layoutMatchesTheForm() {
        QCOMPARE(form_->windowTitle(), QString("Baselift"));
        QCOMPARE(form_->size(), QSize(573, 181));
        QCOMPARE(form_->findChild<QGroupBox*>("GroupBox1")->geometry(), QRect(0, 0, 569, 177));
        QCOMPARE(form_->findChild<QPushButton*>("BitBtn1")->geometry(), QRect(271, 16, 274, 48));
        QCOMPARE(form_->findChild<QPushButton*>("BitBtn2")->geometry(), QRect(480, 70, 66, 54));
        QCOMPARE(form_->findChild<QLineEdit*>("Edit2")->geometry(), QRect(100, 130, 445, 23));
        QCOMPARE(form_->RadioButton1->text(), QString("Varen 7 (Windows)  -> Varen 7 (Android)"));
        QCOMPARE(form_->RadioButton2->text(), QString("Varen 7 (Android)  -> Varen 7 (Windows)"));
        QCOMPARE(form_->BitBtn1->text(), QString("Выбрать файл базы для конвертации"));
        QCOMPARE(form_->BitBtn2->text(), QString("Начать"));
        QCOMPARE(form_->Label1->text(), QString("Новый файл"));
        QVERIFY(form_->Edit1->isReadOnly() && form_->Edit2->isReadOnly());
        QCOMPARE(form_->BitBtn2->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!(form_->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    }

    void startsWithEmptyBoxesAndTheFirstDirection() {
        QVERIFY(form_->Edit1->text().isEmpty());
        QVERIFY(form_->Edit2->text().isEmpty());
        QVERIFY(form_->RadioButton1->isChecked());
    }

    // The first button is already checked, so this click changes no state, yet it must still empty
    // the boxes. A window that reacted to the change of state alone would fail here.
    void choosingThenClickingTheFirstRadioButtonEmptiesBothBoxes() {
        dialogs_->choices.push_back(QString("/data/games.bbp"));
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QCOMPARE(form_->Edit1->text(), QString("/data/games.bbp"));
        form_->Edit2->setText("/data/previous.bbpn");
        QTest::mouseClick(form_->RadioButton1, Qt::LeftButton);
        QVERIFY(form_->Edit1->text().isEmpty());
        QVERIFY(form_->Edit2->text().isEmpty());
    }

    // The second choice is a Cancel; the path from the first has to stay in the box.
    void cancellingTheDialogKeepsThePreviousPath() {
        dialogs_->choices = {QString("/data/a.bbp"), std::nullopt};
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QCOMPARE(form_->Edit1->text(), QString("/data/a.bbp"));
    }

    // The file dialog's folder view runs a thread and watches its folder;
    // either makes every write of a job cost more, so the dialog exists only
    // while it is open, and opens again where it was left.
    void theFileDialogLeavesNoThreadNorWatchOnceClosed() {
        QVERIFY(!form_->findChild<QFileDialog*>());
        // Taken before the dialog first opens, as the number to which the process has to return.
        const size_t threadsBefore = Threads();
        QString shownIn;
        // Runs inside both clicks below, while the dialog is open. shownIn is read before the
        // folder is changed, so after the second click it holds the folder in which the dialog
        // opened, which must be the one set during the first.
        dialogs_->whileChoosing = [&](QFileDialog& shown) {
            QCOMPARE(shown.objectName(), QString("OpenDialog1"));
            QCOMPARE(shown.fileMode(), QFileDialog::ExistingFile);
            shownIn = shown.directory().absolutePath();
            shown.setDirectory(QString::fromStdString(dir_->Path().string()));
            QTest::qWait(200);  // the folder view reads and watches the folder in its thread
        };
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QVERIFY(!form_->findChild<QFileDialog*>());
        // The watch must be gone as soon as the click returns; the thread count below is allowed
        // some time.
        QVERIFY(!FolderIsWatched(dir_->Path()));
        // The folder view's thread ends after the dialog is gone; on a loaded
        // machine it may take a moment (QTRY_COMPARE waits up to 5 s).
        QTRY_COMPARE(Threads(), threadsBefore);
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QCOMPARE(shownIn, QString::fromStdString(dir_->Path().string()));
    }

    // The filter is settled when the file button is pressed. The text asked for after the radio
    // click already follows the new direction, and the dialog's own list, noted at each press, has
    // the entry for all files added.
    void filterFollowsTheDirectionWhenTheButtonIsPressed() {
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QCOMPARE(form_->FilterText(), QString("База партий Varen7 WINDOWS (*.bbp)|*.bbp"));
        QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
        QCOMPARE(form_->FilterText(), QString("База партий Varen7 ABDROID (*.bbpn)|*.bbpn"));
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QCOMPARE(dialogs_->filters, QStringList({"База партий Varen7 WINDOWS (*.bbp);;Все файлы (*)",
                                                 "База партий Varen7 ABDROID (*.bbpn);;Все файлы (*)"}));
    }

    void startConvertsAMobileFileWhileTheWindowShowsTheProgress() {
        // The source is a mobile file with 25 games, 2 players, 1 event and 1 site, so each phase
        // ends on a number that can be told from the row counts.
        const std::string source = dir_->File("games.bbpn");
        schema::WriteEmptyMobileFile(source);
        {
            // The seeding store lives in a block of its own, so it is gone before the window opens
            // the same file.
            MobileStore seed;
            seed.SetDatabasePath(source);
            seed.Open();
            // The recursive query counts from 1 to 25 and inserts one game for each number, with
            // 50 random bytes in Pos_mas.
            ExecSql(seed.Connection(),
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25) "
                    "INSERT INTO BParty (nomer, Pos_mas) SELECT i, randomblob(50) FROM n;"
                    "INSERT INTO P_name VALUES (1, 'Иванов'), (2, 'Петров');"
                    "INSERT INTO Event VALUES (1, 'Кубок'); INSERT INTO Site VALUES (1, 'Москва');");
        }
        QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
        dialogs_->choices.push_back(QString::fromStdString(source));
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);

        // Watch the window whenever the bar moves: every phase ends on a full bar.
        QStringList captions, phaseEnds;
        int maxSeen = 0, stepsWhileEnabled = 0, stopButtonShown = 0;
        // The job runs inside the click on the start button, so this signal is the place from
        // which to see the window in mid-job. A value of 0 is passed over, because it means an
        // empty bar and not a copied record.
        connect(form_->ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) {
            if (v == 0) return;
            maxSeen = std::max(maxSeen, v);
            // Counts the steps at which a control for the source or direction could still be used;
            // the test expects none, since a change in mid-job would no longer fit the running
            // copy.
            if (form_->BitBtn1->isEnabled() || form_->RadioButton1->isEnabled() || form_->RadioButton2->isEnabled())
                ++stepsWhileEnabled;
            if (form_->BitBtn2->isEnabled() && form_->BitBtn2->text() == "Остановить" &&
                QFontMetrics(form_->BitBtn2->font()).horizontalAdvance(form_->BitBtn2->text()) <
                    form_->BitBtn2->width() - 4)  // shown whole, not cut at the button's edge
                ++stopButtonShown;
            // Adds a caption only when it differs from the last one, so 25 steps of one phase give
            // one entry.
            if (captions.isEmpty() || captions.back() != form_->windowTitle()) captions << form_->windowTitle();
            // A value equal to the maximum is the end of a phase. With 25, 2, 1 and 1 records this
            // gives four texts, in the order of the copy.
            if (v == form_->ProgressBar1->maximum()) phaseEnds << form_->ProgressBar1->text();
        });
        QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);

        QCOMPARE(desktop_->templatesWritten, 1);
        // One template means one destination was begun, and 25 is the largest bar value because
        // the games are the longest table.
        QCOMPARE(maxSeen, 25);
        QCOMPARE(stepsWhileEnabled, 0);
        QVERIFY(stopButtonShown > 0);
        QCOMPARE(phaseEnds, QStringList({"копируем базу партий: 25 из 25 (100 %)", "копируем список игроков: 2 из 2 (100 %)",
                                         "копируем список турниров: 1 из 1 (100 %)", "копируем список мест: 1 из 1 (100 %)"}));
        QCOMPARE(form_->BitBtn2->text(), QString("Начать"));
        QCOMPARE(captions, QStringList({"Baselift - копируем базу партий", "Baselift - копируем список игроков",
                                        "Baselift - копируем список турниров", "Baselift - копируем список мест"}));
        QCOMPARE(form_->windowTitle(), QString("Baselift"));
        QVERIFY(form_->BitBtn2->isEnabled() && form_->RadioButton1->isEnabled());
        QCOMPARE(form_->Edit2->text(), QString::fromStdString(dir_->File("games.bbp")));
        // The whole log is compared, so it also shows that no question was asked: the destination
        // did not exist. The file manager is opened after the completion box, on the new file.
        QCOMPARE(dialogs_->log,
                 QStringList({"info|Сообщение|Конвертация закончена.\n"
                              "Скопировано: партий 25, игроков 2, турниров 1, мест 1.",
                              "shell|" + QString::fromStdString(dir_->File("games.bbp"))}));
        // The in-memory store keeps its tables under lower-case names.
        QCOMPARE(desktop_->tables["bparty"].rows.size(), size_t(25));
    }

    void decliningTheReplaceQuestionLeavesEveryFileUntouched() {
        const std::string source = dir_->File("keep.bbp");
        const std::string destination = source + "n";
        // The zero byte is added as a character of its own, and the string's length counts it; the
        // comparison at the end therefore covers the text behind it too.
        const std::string desktopBytes = std::string("NEV0RATEDATABASE\x4c", 17) + '\0' + "desktop bytes";
        testing_support::WriteAll(source, desktopBytes);
        testing_support::WriteAll(destination, "mobile bytes");
        dialogs_->answerYes = false;
        dialogs_->choices.push_back(QString::fromStdString(source));
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        // Stands for the result of an earlier job. A declined question must not clear it, since
        // nothing new was written.
        form_->Edit2->setText("earlier");
        QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);

        // A failed QCOMPARE leaves the test, so log[0] below is read only if there is exactly one
        // entry.
        QCOMPARE(dialogs_->log.size(), 1);
        // The path stands between the two checked parts, so the start and the end are compared
        // separately.
        QVERIFY(dialogs_->log[0].startsWith("ask|Запрос на замену данных в файле|Файл \""));
        QVERIFY(dialogs_->log[0].endsWith("\" существует. \n\rХотите очистить его и поместить туда данные?"));
        QCOMPARE(testing_support::ReadAll(source), desktopBytes);
        QCOMPARE(testing_support::ReadAll(destination), std::string("mobile bytes"));
        QCOMPARE(form_->Edit2->text(), QString("earlier"));
        QCOMPARE(form_->ProgressBar1->value(), 0);
    }

    void failedJobShowsTheErrorsOwnMessage() {
        dialogs_->choices.push_back(QString::fromStdString(dir_->File("none.bbp")));
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
        // The source is checked before anything is asked or written.
        QCOMPARE(dialogs_->log, QStringList({"error|\"" + QString::fromStdString(dir_->File("none.bbp")) +
                                             "\" не существует; ничего не записано."}));
        QVERIFY(!std::filesystem::exists(dir_->File("none.bbpn")));
        QVERIFY(form_->BitBtn2->isEnabled());
    }

    void startConvertsIntoARealDesktopFile() {
        const std::string source = dir_->File("real.bbpn");
        schema::WriteEmptyMobileFile(source);
        {
            MobileStore seed;
            seed.SetDatabasePath(source);
            seed.Open();
            // Game 2 is inserted before game 1 on purpose. Read back through IndexNomer, the first
            // record must be game 1, which shows that the index orders the games and not the order
            // of insertion.
            ExecSql(seed.Connection(),
                    "INSERT INTO BParty (nomer, Kom_name) VALUES (2, 'Вторая'), (1, 'Первая');"
                    "INSERT INTO P_name VALUES (1, 'Иванов');");
        }
        // The fixture's window works on the in-memory store, so this test builds a second window
        // on the real desktop store. The stores and dialogs are declared before the form and so
        // outlive it.
        MobileStore mobile;
        auto desktop = MakeDesktopStore(nullptr);
        ScriptedDialogs dialogs;
        FormMain form(mobile, *desktop, dialogs);
        // This check adds the line saying that all records match to the completion text; the
        // in-memory test above sets no check and has no such line.
        form.SetDestinationCheck(verify::VerifyingCheck({}));  // as the program sets it
        form.show();
        QTest::mouseClick(form.RadioButton2, Qt::LeftButton);
        dialogs.choices.push_back(QString::fromStdString(source));
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // value(0) gives an empty string for an empty log, so a job that said nothing fails the
        // comparison and does not read past the list.
        QCOMPARE(dialogs.log.value(0), QString("info|Сообщение|Конвертация закончена.\nПроверено: все записи совпадают.\n"
                                               "Скопировано: партий 2, игроков 1, турниров 0, мест 0."));
        // The last phase, sites, had no records: a full bar, not a busy one.
        QVERIFY(form.ProgressBar1->maximum() > 0);
        // With 0 of 0 records the bar shows 1 of 1. A range of 0 to 0 would make Qt draw a moving
        // busy bar instead.
        QCOMPARE(form.ProgressBar1->value(), form.ProgressBar1->maximum());
        QCOMPARE(form.ProgressBar1->text(), QString("копируем список мест: 0 из 0 (100 %)"));

        // The result is opened again with the store that wrote it, which works because the
        // finished job has let go of the file.
        desktop->SetFileName(dir_->File("real.bbp"));
        desktop->Open();
        auto& games = desktop->OpenTable("BParty", "IndexNomer");
        QCOMPARE(games.RecordCount(), int64_t(2));
        games.First();
        QCOMPARE(games.GetValue("kom_name"), FieldValue::Text(u"Первая"));
        desktop->Close();
    }

    void auricStyleIsCarriedInTheResources() {
        // The style sheet is put on the application, and no test here takes it off, so slots that
        // run after this one have it too.
        QVERIFY(ApplyAuricStyle(*qApp));
        QVERIFY(qApp->styleSheet().contains("QProgressBar::chunk"));
        QVERIFY(!form_->BitBtn1->icon().isNull());
        QVERIFY(!form_->BitBtn2->icon().isNull());
    }

    // Stop: asked first; No goes on, Yes stops at the next record.
    // The old destination stays as it was; the records copied so far are
    // kept under the partial name, and the message names it.
    void stopDuringTheCopyAsksAndThenStops() {
        const std::string source = SeedMobile("stop.bbpn", 400);
        const std::string destination = dir_->File("stop.bbp");
        // The existing destination brings up the replace question first and serves as the content
        // that a stopped job must leave alone.
        testing_support::WriteAll(destination, "the old destination");
        MobileStore mobile;
        auto desktop = MakeDesktopStore(nullptr);
        ScriptedDialogs dialogs;
        FormMain form(mobile, *desktop, dialogs);
        form.show();
        // OpenFile takes the direction from the file, so no radio button has to be clicked.
        form.OpenFile(QString::fromStdString(source));
        dialogs.answers = {true, false, true};  // replace: yes; stop: no, then yes
        int presses = 0;
        connect(form.ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) {
            // Presses the button at the first two bar movements of the running copy. The caption
            // check keeps it from pressing when the button would start a job.
            if (v > 0 && presses < 2 && form.BitBtn2->text() == "Остановить") {
                // Counted before the click, because the click opens the question and returns only
                // after it is answered; a bar movement in between must not lead to a third press.
                ++presses;
                QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
                // After the first press the answer is No and nothing is requested; after the
                // second it is Yes and the request stands.
                QCOMPARE(form.StopRequested(), presses == 2);
            }
        });
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(presses, 2);
        // The replace question has another caption and text, so this counts the two stop questions
        // alone.
        QCOMPARE(dialogs.log.count("ask|Baselift|Прервать конвертацию?"), 2);
        QCOMPARE(testing_support::ReadAll(destination), std::string("the old destination"));
        QVERIFY(std::filesystem::exists(destination + ".partial"));
        bool named = false;
        for (const QString& line : dialogs.log)
            named = named || (line.startsWith("message|") && line.contains(QString::fromStdString(destination + ".partial")));
        QVERIFY2(named, qPrintable(dialogs.log.join("\n")));
        QVERIFY(!dialogs.log.join("\n").contains("Конвертация закончена."));
        QCOMPARE(form.BitBtn2->text(), QString("Начать"));
        QVERIFY(form.BitBtn2->isEnabled() && form.BitBtn1->isEnabled());
        // At rest again: the title, an empty bar without its count.
        QCOMPARE(form.windowTitle(), QString("Baselift"));
        QCOMPARE(form.ProgressBar1->value(), 0);
        QVERIFY(!form.ProgressBar1->isTextVisible());
    }

    // A desktop file whose last commit was cut short: the window offers the
    // repair, the engine repairs it keeping the damaged file as .bak, and
    // the repaired file is converted.
    void aDamagedDesktopSourceIsRepairedWhenOfferedAndThenConverted() {
        const std::string source = dir_->File("crashed.bbp");
        // Keeps the bytes of the damaged file to compare with the backup once the repair has
        // changed the source.
        const std::string damaged = WriteCrashedDesktopFile(source);
        MobileStore mobile;
        auto desktop = MakeDesktopStore(nullptr);
        ScriptedDialogs dialogs;
        FormMain form(mobile, *desktop, dialogs);
        // The repair is handed to the window as a function. Here it is the helper below, which
        // repairs without asking for a password.
        form.SetSourceRepair(RepairWithoutPassword);
        form.show();
        form.OpenFile(QString::fromStdString(source));
        dialogs.answers = {true, true};  // repair: yes; convert it now: yes
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        const QString log = dialogs.log.join("\n");
        // Only the caption and the closing question are compared, since the text between them is
        // not fixed by this test; the whole log is printed if the check fails.
        QVERIFY2(dialogs.log.value(0).startsWith("ask|Восстановить файл|") &&
                     dialogs.log.value(0).endsWith("Восстановить его сейчас?"),
                 qPrintable(log));
        QCOMPARE(dialogs.log.value(1), QString::fromStdString("ask|Восстановить файл|Файл \"" + source +
                                                              "\" восстановлен; прежний сохранён как \"" + source +
                                                              ".bak\". Конвертировать его теперь?"));
        QVERIFY2(log.contains("info|Сообщение|Конвертация закончена."), qPrintable(log));
        QVERIFY2(!log.contains("error|"), qPrintable(log));
        // The backup must equal the damaged file byte for byte, so the repair can be undone by
        // hand.
        QCOMPARE(testing_support::ReadAll(source + ".bak"), damaged);
        QVERIFY(std::filesystem::exists(dir_->File("crashed.bbpn")));
    }

    // The real engine finds the crash marker and asks its own repair
    // question: a No ends the job without the window's offer and without an
    // error box (one question); a Yes repairs, keeping the damaged file as
    // .bak, and converts without another question.
    void theEnginesRepairQuestionIsTheOnlyOne() {
        const std::string source = dir_->File("unclosed.bbp");
        const std::string damaged = WriteCrashedDesktopFile(source);
        MobileStore mobile;
        QtDatabaseDialogs databaseDialogs(nullptr);
        // Unlike the other tests, the store gets real database dialogs here, so the engine can put
        // its own repair question on the screen.
        auto desktop = MakeDesktopStore(&databaseDialogs);
        ScriptedDialogs dialogs;
        FormMain form(mobile, *desktop, dialogs);
        // The window and the engine share this one repair question object, as with the password
        // window. Through it the window can know that the user has already answered and leave out
        // its own offer.
        form.SetRepairQuestion(&databaseDialogs.Repair());
        // The window's own repair is set as well, so the missing offer is the result of the
        // engine's question and not of a repair that was never there.
        form.SetSourceRepair(RepairWithoutPassword);
        form.show();
        // The engine's boxes: its question answered `answer`, its repair log closed.
        QStringList engineAsked;
        QMessageBox::StandardButton answer = QMessageBox::No;
        QTimer engineBoxes;
        // The engine's boxes block the click that started the job, but their event loop still
        // serves timers. Every 10 ms this looks for an open message box and presses a button in
        // it.
        connect(&engineBoxes, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            // button() gives null when the box has no such button. A box with the wanted Yes or No
            // is the question, which is noted and answered; one with just OK is closed and not
            // counted.
            if (QAbstractButton* b = box->button(answer)) {
                engineAsked << box->text();
                b->click();
            } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
            }
        });
        engineBoxes.start(10);
        const auto answerEngine = [&](QMessageBox::StandardButton a) { answer = a; };
        form.OpenFile(QString::fromStdString(source));
        answerEngine(QMessageBox::No);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(engineAsked.size(), 1);
        QVERIFY2(dialogs.log.isEmpty(), qPrintable(dialogs.log.join("\n")));  // no second question, no error box
        // The No leaves the source damaged, so the second start below meets the same question
        // again.
        QCOMPARE(testing_support::ReadAll(source), damaged);
        QVERIFY(!std::filesystem::exists(dir_->File("unclosed.bbpn")));

        answerEngine(QMessageBox::Yes);
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        // The list is not cleared between the two jobs: one question from the first and one from
        // the second make 2.
        QCOMPARE(engineAsked.size(), 2);
        const QString log = dialogs.log.join("\n");
        QVERIFY2(!log.contains("ask|") && !log.contains("error|"), qPrintable(log));
        QVERIFY2(log.contains("info|Сообщение|Конвертация закончена."), qPrintable(log));
        QVERIFY(std::filesystem::exists(dir_->File("unclosed.bbpn")));
    }

    // Into a real desktop file: 200 players it refuses make one dialog with
    // the whole list, and its "Сохранить…" writes the CSV chosen in the save dialog.
    void skippedPlayersAreOneListDialogThatSaves() {
        // The file already holds a player with code 1. Dropping the two indexes lets 200 more be
        // inserted under the same code, and the desktop table then refuses all 200.
        const std::string source =
            SeedMobile("dupes.bbpn", 3,
                       "DROP INDEX IndexCodeN; DROP INDEX IndexNameN;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                       " INSERT INTO P_name SELECT 1, 'Двойник ' || i FROM n;");
        MobileStore mobile;
        auto desktop = MakeDesktopStore(nullptr);
        ScriptedDialogs dialogs;
        FormMain form(mobile, *desktop, dialogs);
        form.show();
        form.OpenFile(QString::fromStdString(source));
        const std::string csv = dir_->File("list.csv");
        // The source came through OpenFile, which asks for no file, so this one choice is left for
        // the save dialog.
        dialogs.choices = {QString::fromStdString(csv)};
        int rows = 0;
        QString heading, saveProposed;
        // Runs in place of the list dialog, while its widgets exist: it reads the heading and the
        // number of rows, then presses the save button.
        dialogs.whileDialog = [&](QDialog& dialog) {
            heading = dialog.findChild<QLabel*>()->text();
            rows = dialog.findChild<QTableWidget*>("ListTable")->rowCount();
            // Set here, so that it sees the save dialog alone. The first selected file is the name
            // proposed before the user changes anything.
            dialogs.whileChoosing = [&](QFileDialog& save) {
                QCOMPARE(save.acceptMode(), QFileDialog::AcceptSave);
                saveProposed = save.selectedFiles().value(0);
            };
            for (QPushButton* b : dialog.findChildren<QPushButton*>())
                if (b->text() == "Сохранить…") QTest::mouseClick(b, Qt::LeftButton);
        };
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        QCOMPARE(dialogs.log.count("dialog|Пропущенные игроки"), 1);
        QVERIFY2(!dialogs.log.join("\n").contains("message|"), qPrintable(dialogs.log.join("\n")));  // no box per player
        QCOMPARE(rows, 200);
        QCOMPARE(heading, QString("Пропущено игроков: 200 (таблица игроков настольной версии их не принимает):"));
        QCOMPARE(saveProposed, QString::fromStdString(dir_->File("dupes - пропущенные игроки.csv")));
        const std::string saved = testing_support::ReadAll(csv);
        // The last refused player as a CSV line: its code and name, the reason, then code 1 with
        // the seeded player who already had it. Lines end in a carriage return and a line feed.
        QVERIFY(saved.find("\r\n1,Двойник 200,повторный код,1,Иванов\r\n") != std::string::npos);
        // 201 line ends are one more than the 200 players.
        QCOMPARE(std::count(saved.begin(), saved.end(), '\n'), 201);
        QVERIFY(dialogs.log.contains(QString::fromStdString("info|Пропущенные игроки|Список сохранён в \"" + csv + "\".")));
    }

    // The real engine's code page loses what it lacks: the window lists each
    // such value after the completion box, in a dialog of its own.
    void changedValuesAreOneListDialogAfterTheCompletionBox() {
        // The code page windows-1251 has no "é" and no Chinese characters, but it does have "Ё",
        // "№" and "€". Games 1 and 3 are therefore changed and game 2 is not.
        const std::string source = SeedMobile("changed.bbpn", 3,
                                              "UPDATE BParty SET Kom_name = 'café' WHERE nomer = 1;"
                                              "UPDATE BParty SET Kom_name = 'Ё № €' WHERE nomer = 2;"
                                              "UPDATE BParty SET Kom_name = '棋譜' WHERE nomer = 3;");
        MobileStore mobile;
        auto desktop = MakeDesktopStore(nullptr);
        ScriptedDialogs dialogs;
        FormMain form(mobile, *desktop, dialogs);
        form.show();
        form.OpenFile(QString::fromStdString(source));
        QStringList cells;
        // Collects the cells row by row. Two changed values with four columns give the eight
        // strings compared below.
        dialogs.whileDialog = [&](QDialog& dialog) {
            const QTableWidget* table = dialog.findChild<QTableWidget*>("ListTable");
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
        };
        QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        const QString log = dialogs.log.join("\n");
        // All 3 games are copied; a changed value is counted but does not make the game a skipped
        // one.
        QVERIFY2(log.contains("партий 3 (изменено: 2)"), qPrintable(log));
        QCOMPARE(dialogs.log.count("dialog|Изменённые значения"), 1);
        QCOMPARE(dialogs.log.count("dialog|Пропущенные игроки"), 0);
        const QString lost = "символы, которых нет в кодовой странице windows-1251, записаны как \"?\"";
        QCOMPARE(cells, QStringList({"BParty", "nomer 1", "kom_name", lost, "BParty", "nomer 3", "kom_name", lost}));
    }

    void closingDuringTheCopyAsksAndClosesWhenTheJobEnds() {
        const std::string source = SeedMobile("close.bbpn", 50);
        form_->OpenFile(QString::fromStdString(source));
        // No to the first question, Yes to the second: the copy goes on after the first attempt to
        // close and stops after the other.
        dialogs_->answers = {false, true};
        QList<bool> closedWhileRunning;
        connect(form_->ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) {
            // Tries to close the window twice while the job runs. close() returns false when the
            // window refuses, and that is expected for both answers.
            if (v > 0 && closedWhileRunning.size() < 2 && form_->JobRunning()) closedWhileRunning << form_->close();
        });
        QTest::mouseClick(form_->BitBtn2, Qt::LeftButton);
        QCOMPARE(closedWhileRunning, QList<bool>({false, false}));  // the window stays while the job runs
        QCOMPARE(dialogs_->log.count("ask|Baselift|Прервать конвертацию?"), 2);
        // The Yes is remembered until the job has unwound; closing at once would take the window
        // away from under the running copy.
        QVERIFY(!form_->isVisible());  // and closes once it has ended
    }

    void aFileGivenOrDroppedBecomesTheSourceWithItsDirection() {
        const std::string mobile = SeedMobile("given.bbpn", 1);
        const std::string desktop = dir_->File("given.bbp");
        // The text does not begin with the SQLite header, so the file counts as a desktop file.
        testing_support::WriteAll(desktop, "not SQLite");

        // Given before the window shows (as on the command line).
        ScriptedDialogs dialogs;
        FormMain fresh(mobile_, *desktop_, dialogs);
        // The path is given before show(), so showing the window must not reset the boxes or the
        // direction.
        fresh.OpenFile(QString::fromStdString(mobile));
        fresh.show();
        QCOMPARE(fresh.Edit1->text(), QString::fromStdString(mobile));
        QVERIFY(fresh.RadioButton2->isChecked());

        // Dropped: a .bbp file, then a file of another kind, which is refused.
        auto drop = [&](const std::string& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
            // A drop comes in two steps. The window must accept the entering drag first; if it
            // does not, no drop is sent and the helper returns false, much as Qt itself holds back
            // a refused drop.
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&fresh, &enter);
            if (!enter.isAccepted()) return false;
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&fresh, &dropped);
            return true;
        };
        // The destination of an earlier job must disappear when a new source is dropped.
        fresh.Edit2->setText("earlier");
        QVERIFY(drop(desktop));
        QCOMPARE(fresh.Edit1->text(), QString::fromStdString(desktop));
        QVERIFY(fresh.RadioButton1->isChecked());
        QVERIFY(fresh.Edit2->text().isEmpty());
        testing_support::WriteAll(dir_->File("notes.txt"), "text");
        QVERIFY(!drop(dir_->File("notes.txt")));
        // The refused file leaves the source that was dropped before it.
        QCOMPARE(fresh.Edit1->text(), QString::fromStdString(desktop));
        // Dropping a mobile file turns the direction round.
        QVERIFY(drop(mobile));
        QVERIFY(fresh.RadioButton2->isChecked());
    }

    void enterStarts() {
        const std::string source = SeedMobile("enter.bbpn", 3);
        form_->OpenFile(QString::fromStdString(source));
        form_->Edit1->setFocus();
        // The key goes to the read-only source box and not to the start button, so this shows that
        // Enter starts the job from another control.
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(desktop_->tables["bparty"].rows.size(), size_t(3));
        QVERIFY(dialogs_->log.value(0).startsWith("info|Сообщение|Конвертация закончена."));
    }

    void secondRadioButtonEmptiesTheBoxesToo() {
        // The boxes are filled directly; what counts is that changing the direction clears both,
        // since neither path fits the new one.
        form_->Edit1->setText("/data/games.bbp");
        form_->Edit2->setText("/data/games.bbpn");
        QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
        QVERIFY(form_->Edit1->text().isEmpty() && form_->Edit2->text().isEmpty());
    }

    void qtSpeaksRussian() {
        QVERIFY(InstallRussianTranslations(*qApp));
        // Qt looks up the labels of its standard buttons in this context, "&" marking the shortcut
        // letter, so these two show that Qt's own translation is loaded and not just the program's
        // texts.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Отмена"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("&Да"));
    }

private:
    // An empty desktop file whose last commit was cut short (its crash
    // marker set); its bytes.
    static std::string WriteCrashedDesktopFile(const std::string& path) {
        MakeDesktopStore(nullptr)->WriteEmptyFile(path);
        std::string damaged = testing_support::ReadAll(path);
        // Changes one byte within the file, so its length stays the same and the rest is still the
        // valid empty database.
        damaged[42] = 1;
        testing_support::WriteAll(path, damaged);
        return damaged;
    }
    // The window's repair as the program sets it, for a file without a password.
    static FormMainLogic::RepairResult RepairWithoutPassword(const std::string& path) {
        const DesktopRepairOutcome r = RepairDesktopSource(path, nullptr);
        // Hands over the backup's path and what was lost, by position, so the order has to match
        // the fields of RepairResult.
        return {r.backup, r.lost};
    }

    // A mobile file with `games` games, one player, event and site.
    // `games` games, a player, an event and a site; then `more` (SQL) on the file.
    std::string SeedMobile(const char* name, int games, const std::string& more = "") {
        const std::string source = dir_->File(name);
        schema::WriteEmptyMobileFile(source);
        MobileStore seed;
        seed.SetDatabasePath(source);
        seed.Open();
        // The count starts with a row that does not depend on `games`, so 0 would still insert one
        // game; with 3 the rows are 1, 2 and 3. Callers pass 1 or more.
        ExecSql(seed.Connection(), ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                    std::to_string(games) +
                                    ") INSERT INTO BParty (nomer) SELECT i FROM n;"
                                    "INSERT INTO P_name VALUES (1, 'Иванов'); INSERT INTO Event VALUES (1, 'Кубок');"
                                    "INSERT INTO Site VALUES (1, 'Москва');")
                                       .c_str());
        // Runs after the rows above are in place, so it can change the seeded games or add players
        // that clash with the seeded one.
        if (!more.empty()) ExecSql(seed.Connection(), more.c_str());
        return source;
    }

    // Members are destroyed from the last to the first, the window before the dialogs and stores
    // and the folder at the end, the same order that cleanup keeps.
    std::unique_ptr<testing_support::TempDir> dir_;
    MobileStore mobile_;
    std::unique_ptr<testing_support::InMemoryDesktopStore> desktop_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<FormMain> form_;
};

QTEST_MAIN(FormMainTest)
#include "FormMainTest.moc"
