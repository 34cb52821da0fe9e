#pragma once
// The questions a database component asks its user while it connects or
// repairs a file: the password window, the repair question, the old-format
// notice, the repair log, and the wait window with its progress. The engine
// calls them through this interface and stays free of any GUI toolkit; the
// window provides the Qt implementation, the command line its own, and a
// silent component asks none of them.

#include <string>

// The component's own texts (UTF-8, in the program's language). The
// password window's texts, which name the file, are its drawings' own.
namespace nev_dialog_texts {
inline constexpr const char* kRepairQuestion =
    "Файл базы данных в прошлый раз не был закрыт правильно (или он старого формата). Восстановить его?";
inline constexpr const char* kOldFormat =
    "Файл базы данных старого формата; сейчас он будет переведён в текущий формат. Прежде чем продолжать, "
    "лучше сделать его резервную копию.";
inline constexpr const char* kWaitCaption = "Подождите…";
inline constexpr const char* kWaitRepairing = "Восстановление базы данных…";
inline constexpr const char* kAbort = "Прервать";
inline constexpr const char* kBackgroundMode = "В фоновом режиме";
}  // namespace nev_dialog_texts

class TNEVDatabaseDialogs {
public:
    virtual ~TNEVDatabaseDialogs() = default;

    // The password window for the database file `fileName`, its edit box
    // emptied before it shows; `wrongBefore` tells that the password given
    // last was refused. True when it was closed with OK; `password` then
    // holds what was typed (UTF-8). False is a cancel.
    virtual bool AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) = 0;
    // A confirmation box with Yes and No: true for Yes.
    virtual bool AskRepair() = 0;
    // An information box with an OK button.
    virtual void ShowOldFormat() = 0;
    // The log a repair returned, in a warning box with an OK button.
    virtual void ShowRepairLog(const std::string& log) = 0;

    // The wait window while a repair runs: shown, told the progress
    // (0 to 100), closed. WaitProgress returns false once the user pressed
    // "Abort", which asks the copy to stop.
    virtual void ShowWait() = 0;
    virtual bool WaitProgress(int percent) = 0;
    virtual void CloseWait() = 0;
};
