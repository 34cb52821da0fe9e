#pragma once
// The database component's windows on Windows: the password window and the
// wait window (dialog templates of the program's resources; the password
// window's texts are app/common's, the wait window's the component's own),
// and the repair, old-format and repair-log boxes.

#include <windows.h>

#include "app/common/PasswordWindow.h"
#include "app/common/RepairQuestion.h"
#include "engine/components/NEVDatabaseDialogs.h"

namespace baselift::win32 {

class Win32DatabaseDialogs : public TNEVDatabaseDialogs {
public:
    explicit Win32DatabaseDialogs(HINSTANCE instance) : instance_(instance) {}
    ~Win32DatabaseDialogs() override;

    // The window the boxes belong to (and are centred on).
    void SetOwner(HWND owner) { owner_ = owner; }

    bool AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) override;
    // The password window's behaviour: whether its last question was
    // cancelled (FormMainLogic shows no error box then).
    PasswordWindow& Window() { return window_; }
    // The engine's repair question: whether it was declined (FormMainLogic
    // then offers no repair of its own).
    RepairQuestion& Repair() { return repair_; }
    bool AskRepair() override;
    void ShowOldFormat() override;
    void ShowRepairLog(const std::string& log) override;
    void ShowWait() override;
    bool WaitProgress(int percent) override;
    void CloseWait() override;

private:
    static INT_PTR CALLBACK PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK WaitProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    HWND owner_ = nullptr;
    HWND wait_ = nullptr;
    bool abortRequested_ = false;
    RepairQuestion repair_;
    PasswordWindow window_;
};

}  // namespace baselift::win32
