// baselift: the desktop program. One window, one job at a time, no
// settings kept. `baselift FILE` opens the window with FILE as the source.
#include <QApplication>
#include <QStringList>

#include "app/qt/AuricStyle.h"
#include "app/qt/DatabaseDialogs.h"
#include "app/qt/Translations.h"
#include "app/qt/Unit_main.h"
#include "desktop/DesktopStoreFactory.h"
#include "job/JobTexts.h"
#include "mobile/MobileStore.h"
#include "platform/HeapSettings.h"
#include "verify/ConversionVerification.h"

int main(int argc, char** argv) {
    baselift::platform::KeepFreedHeapInProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(baselift::texts::kAppTitle));
    baselift::InstallRussianTranslations(app);
    baselift::ApplyAuricStyle(app);

    baselift::MobileStore mobile;
    baselift::QtDatabaseDialogs databaseDialogs(nullptr);
    auto desktop = baselift::MakeDesktopStore(&databaseDialogs);
    baselift::QtWindowDialogs dialogs;
    baselift::FormMain form(mobile, *desktop, dialogs);
    // The first argument that is not one of Qt's own options is the file.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) form.OpenFile(args.at(1));
    // Every conversion is verified against its source before the window
    // says it is finished; the password of an encrypted desktop file is
    // asked again for the verification's own read-only open.
    form.SetDestinationCheck(baselift::verify::VerifyingCheck({nullptr, 10, &databaseDialogs}));
    form.SetPasswordWindow(&databaseDialogs.Window());
    form.show();
    return app.exec();
}
