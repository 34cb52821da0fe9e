#pragma once
// The questions a database component asks its user while it connects or
// repairs a file: the password window, the repair question, the old-format
// notice, the repair log, and the wait window with its progress. The engine
// calls them through this interface and stays free of any GUI toolkit; the
// window provides the Qt implementation, the command line its own, and a
// silent component asks none of them.

#include <string>

// The component's own texts.
namespace nev_dialog_texts {
inline constexpr const char* kPasswordCaption = "Database authentication";
inline constexpr const char* kPasswordLabel = "Password:";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kRepairQuestion =
    "Database file was not correctly closed last time. Do you want to repair it?";
inline constexpr const char* kOldFormat =
    "Database file you are opening is of old format. It will be converted to the current Nevorate Database "
    "format now. It is recommended to make a backup of the database before continuing.";
inline constexpr const char* kWaitCaption = "Please Wait...";
inline constexpr const char* kWaitRepairing = "Repairing Database...";
inline constexpr const char* kAbort = "Abort";
inline constexpr const char* kBackgroundMode = "Background Mode";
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
