#pragma once
// Drives baselift.exe from another process as a user would, through the
// window messages every Windows program answers: it starts the program,
// finds its window and the boxes it opens, reads their texts, presses their
// buttons and takes pictures of the screen. Texts are UTF-16.

#include <windows.h>

#include <functional>
#include <string>

namespace baselift::window_test {

class Program {
public:
    // Starts `exe` with `arguments` (already quoted) and waits for its window.
    Program(const std::wstring& exe, const std::wstring& arguments);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND Window() const { return window_; }
    HWND Control(int id) const { return GetDlgItem(window_, id); }
    // A top-level box of this program with this caption, once it shows
    // (null after `timeoutMs`).
    HWND WaitForBox(const std::wstring& caption, int timeoutMs = 20000) const;
    // True when the program ended within `timeoutMs`; its exit code then in `*code`.
    bool WaitForExit(int timeoutMs, DWORD* code) const;
    DWORD Id() const { return process_.dwProcessId; }
    // Every visible top-level window of the program: class, caption and,
    // for a box, its message (for the report of a failed check).
    std::wstring DescribeWindows() const;

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

std::wstring TextOf(HWND window);
// The message of a message box (its text control).
std::wstring BoxMessage(HWND box);
// Presses a button of a window (a box's IDYES, IDNO, IDOK or a control's
// own number) without waiting for what the press does.
void Press(HWND window, int buttonId);
// Waits until `done` holds, polling; false after `timeoutMs`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);
// The window's rectangle on the screen, with `margin` pixels around it,
// saved as a PNG file (true when written).
bool SaveScreenshot(HWND window, int margin, const std::wstring& path);

}  // namespace baselift::window_test
