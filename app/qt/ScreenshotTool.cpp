// baselift-screenshot: pictures of the window for the README and for
// reviewers. It builds a sample mobile file, shows FormMain with dialogs that
// answer themselves, and saves the window at rest and in the middle of a
// conversion to the desktop edition (into an in-memory desktop store, so it
// needs no engine). Usage: baselift-screenshot OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <map>

#include "app/qt/AuricStyle.h"
#include "app/qt/Unit_main.h"
#include "mobile/MobileStore.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

using namespace baselift;

namespace {

// Holds the rows posted to it and nothing else: enough for the window to run
// a whole job.
class SinkCursor : public RecordCursor {
public:
    void First() override {}
    void Next() override {}
    bool Eof() const override { return true; }
    void Last() override {}
    int64_t RecNo() const override { return 0; }
    int64_t RecordCount() override { return posted_; }
    void Append() override {}
    void Post() override { ++posted_; }
    void Cancel() override {}
    FieldValue GetValue(std::string_view) override { return {}; }
    void SetValue(std::string_view, const FieldValue&) override {}
    void CopyBlob(std::string_view, RecordCursor&) override {}
    void SuspendNotifications() override {}
    void ResumeNotifications() override {}

private:
    int64_t posted_ = 0;
};

class SinkDesktopStore : public DesktopStore {
public:
    void WriteEmptyFile(const std::string&) override {}
    void SetFileName(const std::string&) override {}
    void SetCommitEvery(int64_t) override {}
    void Open() override {}
    void Close() override { cursors_.clear(); }
    RecordCursor& OpenTable(std::string_view name, std::string_view) override { return cursors_[std::string(name)]; }

private:
    std::map<std::string, SinkCursor> cursors_;
};

class AutoDialogs : public WindowDialogs {
public:
    explicit AutoDialogs(QString file) : file_(std::move(file)) {}
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
    void Information(QWidget*, const QString&, const QString&) override {}
    void Message(QWidget*, const QString&) override {}
    void Error(QWidget*, const QString& text) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
    std::optional<QString> ChooseFile(QFileDialog&) override { return file_; }
    void Run(QDialog&) override {}
    QString Setting(const QString&) override { return {}; }
    void SetSetting(const QString&, const QString&) override {}
    void ShowInFileManager(const QString&) override {}

private:
    QString file_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: baselift-screenshot OUTPUT_DIR\n");
        return 2;
    }
    ApplyAuricStyle(app);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const std::string sample = out.filePath("screenshot-sample.bbpn").toStdString();
    schema::WriteEmptyMobileFile(sample);
    {
        MobileStore seed;
        seed.SetDatabasePath(sample);
        seed.Open();
        ExecSql(seed.Connection(),
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO BParty (nomer, Pos_mas) SELECT i, randomblob(200) FROM n;");
    }

    MobileStore mobile;
    SinkDesktopStore desktop;
    AutoDialogs dialogs(QString::fromStdString(sample));
    FormMain form(mobile, desktop, dialogs);
    form.show();
    app.processEvents();
    form.grab().save(out.filePath("window-at-rest.png"));

    // Pick the file in the second direction, then press Start; the shot in
    // the middle is taken from inside the job's event processing.
    form.RadioButton2->click();
    form.BitBtn1->click();
    bool taken = false;
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int v) {
        if (!taken && v >= 900) {
            taken = true;
            form.repaint();
            form.grab().save(out.filePath("window-converting.png"));
        }
    });
    form.BitBtn2->click();
    QFile::remove(QString::fromStdString(sample));
    std::printf("%s\n%s\n", out.filePath("window-at-rest.png").toUtf8().constData(),
                out.filePath("window-converting.png").toUtf8().constData());
    return taken ? 0 : 1;
}
