#pragma once
// Every text the window shows of its own (UTF-8), for both drawings of it.
// The job's texts (captions of its phases, its questions and messages) are
// in job/JobTexts.h.

namespace baselift::window_texts {

inline constexpr const char* kDesktopToMobile = "Varen 7 (Windows)  -> Varen 7 (Android)";  // two spaces
inline constexpr const char* kMobileToDesktop = "Varen 7 (Android)  -> Varen 7 (Windows)";
inline constexpr const char* kChooseFile = "Выбрать файл базы для конвертации";
inline constexpr const char* kStart = "Начать";
inline constexpr const char* kStop = "Остановить";
inline constexpr const char* kNewFile = "Новый файл";

// The open dialog's filters: a description that names its pattern, and the pattern.
inline constexpr const char* kDesktopFilesText = "База партий Varen7 WINDOWS (*.bbp)";
inline constexpr const char* kDesktopFilesPattern = "*.bbp";
inline constexpr const char* kMobileFilesText = "База партий Varen7 ABDROID (*.bbpn)";
inline constexpr const char* kMobileFilesPattern = "*.bbpn";
inline constexpr const char* kAllFilesText = "Все файлы (*)";
inline constexpr const char* kAllFilesPattern = "*";

// Asked when Stop is pressed or the window is closed during a conversion.
inline constexpr const char* kStopQuestion = "Прервать конвертацию?";

// The completion box's line of counts: "Скопировано: партий 25, ... мест 1."
inline constexpr const char* kCopiedBefore = "Скопировано: ";
// The progress bar's text: "<phase>: n из N (p %)".
inline constexpr const char* kProgressOf = " из ";

// The password window's label before its edit box.
inline constexpr const char* kPasswordLabel = "Пароль:";

// The skipped players' dialog: its caption, the list's columns, its buttons.
// The heading above the list is the command line's (job/SkippedPlayerTexts.h).
inline constexpr const char* kSkippedCaption = "Пропущенные игроки";
inline constexpr const char* kSkippedCode = "Код";
inline constexpr const char* kSkippedName = "Имя";
inline constexpr const char* kSkippedReason = "Причина";
inline constexpr const char* kSkippedCollides = "С кем совпадает";
inline constexpr const char* kSave = "Сохранить…";
inline constexpr const char* kClose = "Закрыть";
// The save dialog of the list: its caption, filter and the name it proposes
// beside the new file ("games - пропущенные игроки.csv").
inline constexpr const char* kSaveSkippedCaption = "Сохранить список пропущенных игроков";
inline constexpr const char* kCsvFilesText = "Таблица CSV (*.csv)";
inline constexpr const char* kCsvFilesPattern = "*.csv";
inline constexpr const char* kSkippedFileSuffix = " - пропущенные игроки.csv";
// After the list was saved: "Список сохранён в "P"."
inline constexpr const char* kSkippedSavedBefore = "Список сохранён в ";

// A destination its folder does not let be written (a read-only folder, a
// phone's mount): the destination (not the partial name the job tried) and
// the system's reason, then the offer.
inline constexpr const char* kSaveElsewhereCaption = "Сохранить в другом месте";
// "Новый файл "D" нельзя записать в его папку: <the system's reason>.\n\nВыбрать, куда его сохранить?"
inline constexpr const char* kSaveElsewhereBefore = "Новый файл ";
inline constexpr const char* kSaveElsewhereMiddle = " нельзя записать в его папку: ";
inline constexpr const char* kSaveElsewhereQuestion = ".\n\nВыбрать, куда его сохранить?";
inline constexpr const char* kChooseDestinationCaption = "Куда сохранить новый файл";

// A damaged desktop source: the job's message, then the offer to repair it
// as baselift-cli repair does (the damaged file kept as a backup).
inline constexpr const char* kRepairCaption = "Восстановить файл";
inline constexpr const char* kRepairQuestion =
    "Этот файл можно восстановить: Baselift исправит его, а прежний файл сохранит рядом как резервную копию "
    "(как baselift-cli repair). Восстановить его сейчас?";
// "Файл "P" восстановлен; прежний сохранён как "B". Конвертировать его теперь?"
inline constexpr const char* kRepairedBefore = "Файл ";
inline constexpr const char* kRepairedMiddle = " восстановлен; прежний сохранён как ";
inline constexpr const char* kRepairedAfter = ". Конвертировать его теперь?";
// A repair that left out or lost records says so before the question.
inline constexpr const char* kRepairLost = "При восстановлении потеряна часть данных: ";

// `baselift --help` (the command line's usage is English, as baselift-cli's).
inline constexpr const char* kUsage =
    "Usage: baselift [FILE]\n"
    "Opens the Baselift window, with FILE (a .bbp or .bbpn database) as the source when given.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print this help and exit\n"
    "  --version      Print the version and exit\n"
    "  --             Take what follows as the file, even when it begins with '-'\n"
    "\n"
    "The same conversions without a window: baselift-cli --help.\n";
inline constexpr const char* kUnknownOption = "baselift: unknown option: ";
inline constexpr const char* kTryHelp = "\nRun 'baselift --help' for the options.\n";

// The changed values' dialog, shown after the skipped players' list: the
// values the new file could not hold as they are, stored as well as it
// could ("Изменено значений: 3. …"), one row each with what became of it.
inline constexpr const char* kChangedCaption = "Изменённые значения";
inline constexpr const char* kChangedHeadingBefore = "Изменено значений: ";
inline constexpr const char* kChangedHeadingAfter =
    ". Новый файл не может хранить их как есть; они записаны так, как он может:";
inline constexpr const char* kChangedTable = "Таблица";
inline constexpr const char* kChangedRecord = "Запись";
inline constexpr const char* kChangedField = "Поле";
inline constexpr const char* kChangedWhat = "Что изменено";
inline constexpr const char* kSaveChangedCaption = "Сохранить список изменённых значений";
inline constexpr const char* kChangedFileSuffix = " - изменённые значения.csv";
// The saved list's header record and its failure.
inline constexpr const char* kChangedCsvTable = "таблица";
inline constexpr const char* kChangedCsvKeyField = "поле ключа";
inline constexpr const char* kChangedCsvKey = "ключ";
inline constexpr const char* kChangedCsvField = "поле";
inline constexpr const char* kChangedCsvWhat = "что изменено";
inline constexpr const char* kChangedCsvCannotWrite = "Не удаётся записать список изменённых значений в ";

}  // namespace baselift::window_texts
