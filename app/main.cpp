// baselift: the desktop program. It reads no command line and keeps no
// settings: one window, one job at a time.
#include <QApplication>

#include "app/AuricStyle.h"
#include "app/DatabaseDialogs.h"
#include "desktop/DesktopStoreFactory.h"
#include "job/JobTexts.h"
#include "app/Unit_main.h"
#include "mobile/MobileStore.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(baselift::texts::kAppTitle));
    baselift::ApplyAuricStyle(app);

    baselift::MobileStore mobile;
    baselift::QtDatabaseDialogs databaseDialogs(nullptr);
    auto desktop = baselift::MakeDesktopStore(&databaseDialogs);
    baselift::QtWindowDialogs dialogs;
    baselift::FormMain form(mobile, *desktop, dialogs);
    form.show();
    return app.exec();
}
