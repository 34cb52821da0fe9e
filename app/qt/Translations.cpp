/*
 * Makes Russian the default locale and installs Qt's Russian texts; the locale stays Russian even
 * when loading them fails.
 */
#include "app/qt/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace baselift {

bool InstallRussianTranslations(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Owned by the application, which outlives every window.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without this the unused translator would stay a child of `app` until exit.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace baselift
