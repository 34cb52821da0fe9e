// baselift-screenshot: pictures of the window for the README and for
// reviewers. It builds a sample mobile file, shows FormMain with dialogs that
// answer themselves, and saves the window at rest, in the middle of a
// conversion to the desktop edition (into an in-memory desktop store, so it
// needs no engine), after a stopped conversion, the skipped players' list of
// a file with duplicate players, the changed values' list of its comments
// the code page cannot hold and, given READONLY_DIR (a read-only folder
// holding телефон.bbpn), the offer to save elsewhere that a destination
// there meets. Usage: baselift-screenshot OUTPUT_DIR [READONLY_DIR]
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "app/common/WindowTexts.h"
#include "app/qt/AuricStyle.h"
#include "app/qt/Translations.h"
#include "app/qt/Unit_main.h"
#include "mobile/MobileStore.h"
#include "platform/AnsiCodePage.h"
#include "platform/ErrorKind.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

using namespace baselift;

namespace {

// Holds the rows posted to it and nothing else: enough for the window to run
// a whole job. Like the desktop players table, it refuses a second record
// with a code or a name it already holds.
class SinkCursor : public RecordCursor {
public:
    void First() override {}
    void Next() override {}
    bool Eof() const override { return true; }
    void Last() override {}
    int64_t RecNo() const override { return 0; }
    int64_t RecordCount() override { return posted_; }
    void Append() override {
        pending_.clear();
        outOfRange_ = false;
    }
    void Post() override {
        if (pace_.count()) std::this_thread::sleep_for(pace_);
        if (outOfRange_) throw platform::KindedError("Value out of range", platform::ErrorKind::OutOfRange);
        for (const auto& [field, value] : pending_)
            if (!held_[field].insert(value).second)
                throw platform::KindedError("Constraint unique 'C_Unique$" + field + "' violated",
                                            platform::ErrorKind::Rejected);
        ++posted_;
    }
    void Cancel() override {}
    FieldValue GetValue(std::string_view) override { return {}; }
    void SetValue(std::string_view field, const FieldValue& value) override {
        if (field == "code" && value.IsInteger()) pending_["code"] = std::to_string(value.AsInteger());
        if (field == "name" && value.IsText()) pending_["name"] = platform::Utf16ToUtf8(value.AsText());
        if (field == "code" && value.IsInteger() && value.AsInteger() > 65535) outOfRange_ = true;
    }
    void CopyBlob(std::string_view, RecordCursor&) override {}
    void SuspendNotifications() override {}
    void ResumeNotifications() override {}
    // The time each post takes: a disk's pace, so that the window is seen on the way.
    void SetPace(std::chrono::microseconds pace) { pace_ = pace; }

private:
    int64_t posted_ = 0;
    std::chrono::microseconds pace_{0};
    std::map<std::string, std::string> pending_;
    std::map<std::string, std::set<std::string>> held_;
    bool outOfRange_ = false;
};

class SinkDesktopStore : public DesktopStore {
public:
    void WriteEmptyFile(const std::string&) override { cursors_.clear(); }
    void SetFileName(const std::string&) override {}
    void SetCommitEvery(int64_t) override {}
    void Open() override {}
    void Close() override {}
    RecordCursor& OpenTable(std::string_view name, std::string_view) override {
        SinkCursor& cursor = cursors_[std::string(name)];
        if (name == "BParty") cursor.SetPace(std::chrono::microseconds(100));
        return cursor;
    }

private:
    std::map<std::string, SinkCursor> cursors_;
};

// The dialogs answer themselves; those the pictures are of are drawn as the
// real ones and saved first.
class AutoDialogs : public WindowDialogs {
public:
    explicit AutoDialogs(QString file, QDir out) : file_(std::move(file)), out_(std::move(out)) {}
    bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) override {
        if (caption != QString::fromUtf8(window_texts::kSaveElsewhereCaption)) return true;
        // As QtWindowDialogs asks it; declined once its picture is taken.
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::No);
        Shoot(box, "window-save-elsewhere.png");
        return false;
    }
    void Information(QWidget*, const QString&, const QString&) override {}
    void Message(QWidget*, const QString&) override {}
    void Error(QWidget*, const QString& text) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
    std::optional<QString> ChooseFile(QFileDialog&) override { return file_; }
    // The list dialogs: the skipped players', then the changed values'.
    void Run(QDialog& dialog) override {
        Shoot(dialog, dialog.windowTitle() == QString::fromUtf8(window_texts::kChangedCaption)
                          ? "window-changed-values.png"
                          : "window-skipped-players.png");
    }
    QString Setting(const QString&) override { return {}; }
    void SetSetting(const QString&, const QString&) override {}
    void ShowInFileManager(const QString&) override {}

    void SetFile(QString file) { file_ = std::move(file); }
    QStringList shots;

private:
    void Shoot(QWidget& w, const char* name) {
        w.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        w.grab().save(out_.filePath(name));
        shots << out_.filePath(name);
        w.hide();
    }

    QString file_;
    QDir out_;
};

void Seed(const std::string& path, const char* sql) {
    schema::WriteEmptyMobileFile(path);
    MobileStore seed;
    seed.SetDatabasePath(path);
    seed.Open();
    ExecSql(seed.Connection(), sql);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: baselift-screenshot OUTPUT_DIR [READONLY_DIR]\n");
        return 2;
    }
    InstallRussianTranslations(app);  // the boxes' buttons as the program shows them
    ApplyAuricStyle(app);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The samples in a folder of their own, named as a user's would be.
    const QDir samples(QDir::temp().filePath(QString::fromUtf8("Партии")));
    QDir().mkpath(samples.path());
    const std::string sample = samples.filePath(QString::fromUtf8("партии 2026.bbpn")).toStdString();
    // Enough games, posted at a disk's pace, for the bar to be drawn on the way
    // (it is redrawn ten times a second).
    Seed(sample, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                 "INSERT INTO BParty (nomer, Pos_mas) SELECT i, randomblob(200) FROM n;");
    // Players written elsewhere: codes and names given twice, as the
    // desktop table cannot hold them.
    const std::string dupes = samples.filePath(QString::fromUtf8("игроки.bbpn")).toStdString();
    Seed(dupes, "DROP INDEX IndexCodeN; DROP INDEX IndexNameN;"
                "INSERT INTO BParty (nomer, Kom_name) VALUES (1, 'Дебют Рети, café'), (2, NULL),"
                " (3, 'Жертва ферзя 😀');"
                "INSERT INTO P_name VALUES (1, 'Иванов Пётр'), (2, 'Петров Сергей'), (3, 'Сидорова Анна'),"
                " (1, 'Иванов П.'), (4, 'Петров Сергей'), (2, 'Смирнов, \"младший\"'), (5, 'Кузнецов Олег'),"
                " (5, 'Кузнецов О.'), (6, 'Сидорова Анна'), (70000, 'Новиков Илья'), (7, 'Попова Ирина'),"
                " (3, 'Сидоров А.'), (8, 'Иванов Пётр');");

    MobileStore mobile;
    SinkDesktopStore desktop;
    AutoDialogs dialogs(QString::fromStdString(sample), out);
    FormMain form(mobile, desktop, dialogs);
    form.show();
    app.processEvents();
    form.grab().save(out.filePath("window-at-rest.png"));
    dialogs.shots << out.filePath("window-at-rest.png");

    // Pick the file in the second direction, then press Start; the shot in
    // the middle is taken from inside the job's event processing.
    form.RadioButton2->click();
    form.BitBtn1->click();
    bool taken = false, stopping = false;
    const auto connection = QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int v) {
        const int max = form.ProgressBar1->maximum();
        if (!taken && max > 1 && v >= max / 10 && v < max * 9 / 10) {
            taken = true;
            form.repaint();
            form.grab().save(out.filePath("window-converting.png"));
            dialogs.shots << out.filePath("window-converting.png");
        }
        if (stopping && v >= max / 3 && !form.StopRequested()) form.BitBtn2->click();  // Stop; the question says Yes
    });
    form.BitBtn2->click();

    // The same again, stopped on the way: the window after it.
    stopping = true;
    form.BitBtn2->click();
    stopping = false;
    QObject::disconnect(connection);
    form.repaint();
    app.processEvents();
    form.grab().save(out.filePath("window-after-stop.png"));
    dialogs.shots << out.filePath("window-after-stop.png");
    // A stopped job keeps its partial file: the picture is of a stop, not of an end.
    const bool stopped = QFile::exists(
        QString::fromStdString(DestinationPath(ConversionDirection::AndroidToWindows, sample) + ".partial"));
    if (!stopped) std::fprintf(stderr, "baselift-screenshot: the second conversion ended before its stop\n");

    // The players the sink refuses: the list dialog after the completion box.
    form.OpenFile(QString::fromStdString(dupes));
    form.BitBtn2->click();

    // A destination in a read-only folder: the offer to save elsewhere.
    if (argc == 3) {
        form.OpenFile(QDir(QString::fromLocal8Bit(argv[2])).filePath(QString::fromUtf8("телефон.bbpn")));
        form.BitBtn2->click();
    }
    // The sink wrote no file of its own; what the job made beside the samples goes.
    for (const std::string& file : {sample, dupes}) {
        const std::string made = DestinationPath(ConversionDirection::AndroidToWindows, file);
        for (const std::string& f : {file, made, made + ".partial"}) QFile::remove(QString::fromStdString(f));
    }
    QDir().rmdir(samples.path());
    for (const QString& shot : dialogs.shots) std::printf("%s\n", shot.toUtf8().constData());
    return taken && stopped ? 0 : 1;
}
