/*
 * Picks a conversion direction from a file's content and screens dropped names without touching
 * the disk.
 */
#include "app/SourceFile.h"

#include <QFile>

namespace baselift {

ConversionDirection DirectionForSource(const QString& path) {
    // The length is given because the header's sixteenth byte is a NUL, which the constructor
    // would drop if it measured the string itself. A shorter file cannot match.
    static const QByteArray kSqliteHeader("SQLite format 3\0", 16);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(kSqliteHeader.size()) == kSqliteHeader)
        return ConversionDirection::AndroidToWindows;
    if (!file.isOpen() && path.endsWith(".bbpn", Qt::CaseInsensitive))  // unreadable: the name is all there is
        return ConversionDirection::AndroidToWindows;
    return ConversionDirection::WindowsToAndroid;
}

bool IsDatabaseFileName(const QString& path) {
    return path.endsWith(".bbp", Qt::CaseInsensitive) || path.endsWith(".bbpn", Qt::CaseInsensitive);
}

}  // namespace baselift
