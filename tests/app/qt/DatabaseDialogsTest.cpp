// The database component's windows, driven with Qt Test.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/qt/DatabaseDialogs.h"
#include "job/JobTexts.h"

using namespace baselift;

// Drives the password window and the repair's wait window through the calls the database component
// makes on QtDatabaseDialogs. Blocking questions are answered by a timer set before the call,
// which fires inside the window's own event loop. The wait window does not block, so the test
// clicks between calls and reads the wish to stop from what WaitProgress returns.
class DatabaseDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void passwordWindowMasksClearsNamesTheFileAndAnswersOnOk() {
        QtDatabaseDialogs dialogs(nullptr);
        PasswordDialog& w = dialogs.Password();
        QCOMPARE(w.windowTitle(), QString::fromUtf8(texts::kPasswordCaption));
        QCOMPARE(w.PasswordLabel->text(), QString::fromUtf8("Пароль:"));
        QCOMPARE(w.PasswordEdit->echoMode(), QLineEdit::Password);
        QVERIFY(w.OkButton->isDefault());
        QCOMPARE(w.OkButton->text(), QString::fromUtf8("ОК"));
        QCOMPARE(w.CancelButton->text(), QString::fromUtf8("Отмена"));

        // Text from an earlier use must not show up in the next question; the timer below sees the
        // field already emptied.
        w.PasswordEdit->setText("left over");
        QString question;
        // AskPassword does not return until the window is answered, so the typing is queued first
        // and runs once the window's event loop turns. Set after the call, it would come too late.
        QTimer::singleShot(0, [&] {
            QVERIFY(w.PasswordEdit->text().isEmpty());  // emptied before showing
            question = w.TopLabel->text();
            QTest::keyClicks(w.PasswordEdit, "s3cret");
            QTest::keyClick(w.PasswordEdit, Qt::Key_Return);  // OK is the default button
        });
        std::string password;
        QVERIFY(dialogs.AskPassword("/home/u/Партии <b>.bbp", false, password));
        QCOMPARE(password, std::string("s3cret"));
        QCOMPARE(question, QString::fromUtf8("Пароль базы \"/home/u/Партии <b>.bbp\":"));
        QCOMPARE(w.TopLabel->textFormat(), Qt::PlainText);  // the name is no markup
        QVERIFY(!dialogs.Window().Cancelled());

        // After a refusal the window says so above the question; Cancel is
        // remembered as the user's choice.
        QTimer::singleShot(0, [&] {
            question = w.TopLabel->text();
            QTest::mouseClick(w.CancelButton, Qt::LeftButton);
        });
        // A Cancel must leave the caller's string alone, which a known value makes visible.
        password = "unchanged";
        QVERIFY(!dialogs.AskPassword("/home/u/g.bbp", true, password));
        QCOMPARE(password, std::string("unchanged"));
        QCOMPARE(question, QString::fromUtf8("Неверный пароль.\nПароль базы \"/home/u/g.bbp\":"));
        QVERIFY(dialogs.Window().Cancelled());
    }

    void waitWindowShowsProgressAndAbortStopsTheCopy() {
        QtDatabaseDialogs dialogs(nullptr);
        WaitDialog& w = dialogs.Wait();
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Подождите…"));
        QCOMPARE(w.TextLabel->text(), QString::fromUtf8("Восстановление базы данных…"));
        dialogs.ShowWait();
        QVERIFY(w.isVisible());
        QVERIFY(dialogs.WaitProgress(40));
        QCOMPARE(w.Progress->value(), 40);
        // Hiding the window and aborting are separate: after this click WaitProgress still returns
        // true, and it turns false only after the abort button.
        QTest::mouseClick(w.BackgroundButton, Qt::LeftButton);
        QVERIFY(!w.isVisible());                 // background mode: the window goes, the work goes on
        QVERIFY(dialogs.WaitProgress(50));
        // The window is hidden by now, but the test sends the click straight to the button, which
        // still takes it.
        QTest::mouseClick(w.AbortButton, Qt::LeftButton);
        QVERIFY(!dialogs.WaitProgress(60));      // the copy is asked to stop
        dialogs.CloseWait();
        // ShowWait has to clear the earlier abort; otherwise the first WaitProgress of the next
        // repair would return false and stop it at once.
        dialogs.ShowWait();                      // a new repair starts unaborted
        QVERIFY(dialogs.WaitProgress(0));
        dialogs.CloseWait();
    }
};

// The class is declared in a source file, so the .moc file with its generated code has to be
// included after it.
QTEST_MAIN(DatabaseDialogsTest)
#include "DatabaseDialogsTest.moc"
