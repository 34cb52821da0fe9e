#pragma once
// Every text the conversion job shows, in one place (UTF-8).

namespace baselift::texts {

inline constexpr const char* kAppTitle = "Baselift";

inline constexpr const char* kReplaceCaption = "Запрос на замену данных в файле";
// The replace question is "Файл "<path>" существует. " LF CR "Хотите ...".
inline constexpr const char* kReplaceBefore = "Файл \"";
inline constexpr const char* kReplaceAfter = "\" существует. ";
inline constexpr const char* kReplaceBreak = "\n\r";
inline constexpr const char* kReplaceQuestion = "Хотите очистить его и поместить туда данные?";

inline constexpr const char* kDoneCaption = "Сообщение";
inline constexpr const char* kDoneText = "Конвертация закончена.";

inline constexpr const char* kCaptionGames = "Baselift - копируем базу партий";
inline constexpr const char* kCaptionPlayers = "Baselift - копируем список игроков";
inline constexpr const char* kCaptionEvents = "Baselift - копируем список турниров";
inline constexpr const char* kCaptionSites = "Baselift - копируем список мест";

// What is wrong with a source, after its quoted path.
inline constexpr const char* kSourceMissing = " does not exist; nothing was written.";
// The same for a command that only reads the file.
inline constexpr const char* kFileMissing = " does not exist.";
inline constexpr const char* kSourceNotAFile =
    " is not a file (a folder or a device); choose a database file.";
inline constexpr const char* kSourceUnknownEdition =
    " is neither a desktop-edition nor a mobile-edition database; nothing was written.";
inline constexpr const char* kSourceIsMobile =
    " is a mobile-edition file; convert it in the other direction.";
inline constexpr const char* kSourceIsDesktop =
    " is a desktop-edition file; convert it in the other direction.";
inline constexpr const char* kSourceInUse =
    " is open in another program, which holds it locked and may be changing it; close it there and convert "
    "again. Nothing was written.";

// What keeps a destination from being replaced, after its quoted path.
inline constexpr const char* kDestinationNotAFile =
    " is a folder or a device, not a file; it is never replaced.";
inline constexpr const char* kDestinationInUse =
    " is open in another program, which holds it locked; close it there and start again. Nothing was "
    "changed.";

// The destination is built under its name followed by this, and kept there
// when the job fails or is stopped.
inline constexpr const char* kPartialSuffix = ".partial";
inline constexpr const char* kCannotCreate = ": cannot create the file: ";
inline constexpr const char* kCannotFlush = ": cannot be written to the disk: ";
// After the quoted path of the file that found no room, before the reason.
inline constexpr const char* kCannotGrow = " cannot be written: ";
inline constexpr const char* kCannotRename = ": cannot be moved to ";
// "The records copied so far are kept in "P"; "D" was not changed."
inline constexpr const char* kPartialKeptBefore = "The records copied so far are kept in ";
inline constexpr const char* kPartialKeptMiddle = "; ";
inline constexpr const char* kPartialKeptAfter = " was not changed.";
// After the quoted path of a mobile file made from an encrypted desktop file.
inline constexpr const char* kClearCopyNotice =
    " не зашифрован: в нём те же партии открытым текстом. Права доступа к нему не шире, чем у исходного файла.";
inline constexpr const char* kStoppedText = "The conversion was stopped.";

}  // namespace baselift::texts
