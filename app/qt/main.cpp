// baselift: the desktop program. One window, one job at a time; the one
// setting kept is the folder the open dialog was last used in. `baselift
// FILE` opens the window with FILE as the source; `--help` and `--version`
// answer on the terminal without a window.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/WindowArguments.h"
#include "app/qt/AuricStyle.h"
#include "app/qt/DatabaseDialogs.h"
#include "app/qt/Translations.h"
#include "app/qt/Unit_main.h"
#include "desktop/DesktopSourceRepair.h"
#include "desktop/DesktopStoreFactory.h"
#include "job/JobTexts.h"
#include "mobile/MobileStore.h"
#include "platform/HeapSettings.h"
#include "verify/ConversionVerification.h"

namespace {

// Prints what --help, --version or a refused option say; false when the
// window is to open.
bool Answered(const baselift::WindowArguments& parsed, int* status) {
    using Action = baselift::WindowArguments::Action;
    if (parsed.action == Action::OpenWindow) return false;
    std::fputs(parsed.text.c_str(), parsed.action == Action::Refuse ? stderr : stdout);
    *status = parsed.exitStatus;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    baselift::platform::KeepFreedHeapInProcess();
    // --help and --version answer before Qt looks for a display.
    int status = 0;
    {
        const baselift::WindowArguments early = baselift::ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (early.action != baselift::WindowArguments::Action::Refuse && Answered(early, &status)) return status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(baselift::texts::kAppTitle));
    // What is left once Qt has taken its own options (-platform, -style ...).
    std::vector<std::string> args;
    const QStringList qtArgs = QApplication::arguments();
    for (qsizetype i = 1; i < qtArgs.size(); ++i) args.push_back(qtArgs.at(i).toStdString());
    const baselift::WindowArguments parsed = baselift::ParseWindowArguments(args);
    if (Answered(parsed, &status)) return status;

    baselift::InstallRussianTranslations(app);
    baselift::ApplyAuricStyle(app);

    baselift::MobileStore mobile;
    baselift::QtDatabaseDialogs databaseDialogs(nullptr);
    auto desktop = baselift::MakeDesktopStore(&databaseDialogs);
    baselift::QtWindowDialogs dialogs;
    baselift::FormMain form(mobile, *desktop, dialogs);
    if (!parsed.file.empty()) form.OpenFile(QString::fromStdString(parsed.file));
    // Every conversion is verified against its source before the window
    // says it is finished; the password of an encrypted desktop file is
    // asked again for the verification's own read-only open.
    form.SetDestinationCheck(baselift::verify::VerifyingCheck({nullptr, 10, &databaseDialogs}));
    form.SetPasswordWindow(&databaseDialogs.Window());
    form.SetRepairQuestion(&databaseDialogs.Repair());
    form.SetSourceRepair([&databaseDialogs](const std::string& path) {
        const baselift::DesktopRepairOutcome r = baselift::RepairDesktopSource(path, &databaseDialogs);
        return baselift::FormMainLogic::RepairResult{r.backup, r.lost};
    });
    form.show();
    return app.exec();
}
