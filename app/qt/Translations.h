#pragma once
// The window speaks Russian throughout: its own texts are Russian, and Qt's
// own (Yes/No/OK/Cancel, the file dialog) come from Qt's Russian
// translations wherever the system keeps them.

class QCoreApplication;

namespace baselift {

// Loads Qt's Russian translations into `app` and makes Russian the default
// locale. False when the translations are not installed (Qt's texts then
// stay English).
bool InstallRussianTranslations(QCoreApplication& app);

}  // namespace baselift
