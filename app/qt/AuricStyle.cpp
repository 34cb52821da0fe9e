#include "app/qt/AuricStyle.h"

#include <QApplication>
#include <QFile>

namespace baselift {

bool ApplyAuricStyle(QApplication& app) {
    QFile sheet(":/auric/auric.qss");
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    app.setStyle("Fusion");  // a neutral base that honours every style-sheet rule on every platform
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

}  // namespace baselift
