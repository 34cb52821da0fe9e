// The database component's windows, driven with Qt Test.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/qt/DatabaseDialogs.h"

using namespace baselift;

class DatabaseDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void passwordWindowMasksClearsAndAnswersOnOk() {
        QtDatabaseDialogs dialogs(nullptr);
        PasswordDialog& w = dialogs.Password();
        QCOMPARE(w.windowTitle(), QString("Database authentication"));
        QCOMPARE(w.PasswordLabel->text(), QString("Password:"));
        QVERIFY(w.TopLabel->text().isEmpty());
        QCOMPARE(w.PasswordEdit->echoMode(), QLineEdit::Password);
        QVERIFY(w.OkButton->isDefault());
        QCOMPARE(w.CancelButton->text(), QString("Cancel"));

        w.PasswordEdit->setText("left over");
        QTimer::singleShot(0, [&] {
            QVERIFY(w.PasswordEdit->text().isEmpty());  // emptied before showing
            QTest::keyClicks(w.PasswordEdit, "s3cret");
            QTest::keyClick(w.PasswordEdit, Qt::Key_Return);  // OK is the default button
        });
        std::string password;
        QVERIFY(dialogs.AskPassword(password));
        QCOMPARE(password, std::string("s3cret"));

        QTimer::singleShot(0, [&] { QTest::mouseClick(w.CancelButton, Qt::LeftButton); });
        password = "unchanged";
        QVERIFY(!dialogs.AskPassword(password));
        QCOMPARE(password, std::string("unchanged"));
    }

    void waitWindowShowsProgressAndAbortStopsTheCopy() {
        QtDatabaseDialogs dialogs(nullptr);
        WaitDialog& w = dialogs.Wait();
        QCOMPARE(w.windowTitle(), QString("Please Wait..."));
        QCOMPARE(w.TextLabel->text(), QString("Repairing Database..."));
        dialogs.ShowWait();
        QVERIFY(w.isVisible());
        QVERIFY(dialogs.WaitProgress(40));
        QCOMPARE(w.Progress->value(), 40);
        QTest::mouseClick(w.BackgroundButton, Qt::LeftButton);
        QVERIFY(!w.isVisible());                 // background mode: the window goes, the work goes on
        QVERIFY(dialogs.WaitProgress(50));
        QTest::mouseClick(w.AbortButton, Qt::LeftButton);
        QVERIFY(!dialogs.WaitProgress(60));      // the copy is asked to stop
        dialogs.CloseWait();
        dialogs.ShowWait();                      // a new repair starts unaborted
        QVERIFY(dialogs.WaitProgress(0));
        dialogs.CloseWait();
    }
};

QTEST_MAIN(DatabaseDialogsTest)
#include "DatabaseDialogsTest.moc"
