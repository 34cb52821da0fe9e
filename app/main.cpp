// baselift: the desktop program. It reads no command line and keeps no
// settings: one window, one job at a time.
#include <QApplication>

#include "app/AuricStyle.h"
#include "app/DatabaseDialogs.h"
#include "desktop/DesktopStoreFactory.h"
#include "job/JobTexts.h"
#include "app/Unit_main.h"
#include "mobile/MobileStore.h"
#include "verify/ConversionVerification.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(baselift::texts::kAppTitle));
    baselift::ApplyAuricStyle(app);

    baselift::MobileStore mobile;
    baselift::QtDatabaseDialogs databaseDialogs(nullptr);
    auto desktop = baselift::MakeDesktopStore(&databaseDialogs);
    baselift::QtWindowDialogs dialogs;
    baselift::FormMain form(mobile, *desktop, dialogs);
    // Every conversion is verified against its source before the window
    // says it is finished; the password of an encrypted desktop file is
    // asked again for the verification's own read-only open.
    form.SetDestinationCheck(baselift::verify::VerifyingCheck({nullptr, 10, &databaseDialogs}));
    form.show();
    return app.exec();
}
