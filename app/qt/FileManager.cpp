/*
 * Asks the desktop's file manager over the session bus to select the file, and opens the
 * containing folder if that cannot be done.
 */
#include "app/qt/FileManager.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace baselift {

bool ShowFileInFileManager(const QString& path) {
    const QFileInfo info(path);
    const QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                               "org.freedesktop.FileManager1", bus);
        if (manager.isValid()) {
            const QDBusMessage reply = manager.call("ShowItems", QStringList{uri}, QString());
            // A call that times out also yields an error message, so it too falls through to the
            // folder.
            if (reply.type() != QDBusMessage::ErrorMessage) return true;
        }
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

}  // namespace baselift
