/*
 * Shows the password, repair and wait windows of the desktop database work with plain Win32
 * dialogs. The password and message boxes are modal and return an answer; the wait window is
 * modeless and lives beside the work. Its order is ShowWait, then WaitProgress again and again,
 * then CloseWait. WaitProgress also pumps messages, which is how a press on Abort reaches
 * abortRequested_ and, through the return value, the work itself.
 */
#include "app/windows/DatabaseDialogs.h"

#include <commctrl.h>

#include <string>

#include "app/windows/ResourceIds.h"
#include "platform/WideText.h"
#include "job/JobTexts.h"
#include "platform/SecretMemory.h"

namespace baselift::win32 {
namespace {

namespace t = nev_dialog_texts;

void CentreOn(HWND dialog, HWND owner) {
    RECT area{}, box{};
    // A hidden or absent owner gives no useful place, so the dialog is centred in the desktop's
    // work area, which leaves out the taskbar.
    if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
    else SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(dialog, &box);
    const int w = box.right - box.left, h = box.bottom - box.top;
    // Half the spare room goes on each side: an owner from 100 to 900 and a dialog 300 wide give
    // 100 + (800 - 300) / 2 = 350.
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - w) / 2,
                 area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// What AskPassword hands the password window, and what it hands back.
struct PasswordAnswer {
    HWND owner;
    std::string* password;
    PasswordWindowTexts shown;
};

}  // namespace

// A modeless dialog does not close by itself, and WaitProc keeps a pointer to this object, so the
// window must go with it.
Win32DatabaseDialogs::~Win32DatabaseDialogs() {
    if (wait_) DestroyWindow(wait_);
}

INT_PTR CALLBACK Win32DatabaseDialogs::PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Keeps the PasswordAnswer pointer for the WM_COMMAND that comes later. It points into
            // AskPassword's stack, which stays valid because DialogBoxParamW returns only after
            // EndDialog.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const PasswordWindowTexts& shown = reinterpret_cast<PasswordAnswer*>(lParam)->shown;
            SetWindowTextW(dialog, platform::WideOf(shown.caption).c_str());
            // A static control breaks lines at CR LF.
            std::string question;
            for (const char c : shown.question) question += c == '\n' ? std::string("\r\n") : std::string(1, c);
            SetDlgItemTextW(dialog, IDC_PASSWORD_TOP, platform::WideOf(question).c_str());
            SetDlgItemTextW(dialog, IDC_PASSWORD_LABEL, platform::WideOf(shown.label).c_str());
            SetDlgItemTextW(dialog, IDOK, platform::WideOf(shown.ok).c_str());
            SetDlgItemTextW(dialog, IDCANCEL, platform::WideOf(shown.cancel).c_str());
            HWND edit = GetDlgItem(dialog, IDC_PASSWORD_EDIT);
            SetWindowTextW(edit, L"");  // emptied before it shows
            SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
            CentreOn(dialog, reinterpret_cast<PasswordAnswer*>(lParam)->owner);
            SetFocus(edit);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // The typed text goes once, as UTF-8, into the caller's
                // string; the wide copy made on the way is overwritten and
                // the edit box emptied.
                auto* answer = reinterpret_cast<PasswordAnswer*>(GetWindowLongPtrW(dialog, DWLP_USER));
                HWND edit = GetDlgItem(dialog, IDC_PASSWORD_EDIT);
                // One more character for the terminating null, which GetWindowTextW writes but
                // does not count: for "abc" the buffer is 4 long and is then cut to 3.
                std::wstring typed(size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
                typed.resize(size_t(GetWindowTextW(edit, typed.data(), int(typed.size()))));
                std::string utf8 = platform::Utf8OfWide(typed);
                platform::WipeSecret(*answer->password);
                platform::AppendSecret(*answer->password, utf8);
                SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
                SecureZeroMemory(utf8.data(), utf8.size());
                SetWindowTextW(edit, L"");
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Cancel empties the edit box too and leaves the answer's string untouched.
            if (LOWORD(wParam) == IDCANCEL) {
                SetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, L"");
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

// The typed text is collected in a string of its own, so on cancel the caller's `password` stays
// as it was. It is replaced only after the answer is accepted.
bool Win32DatabaseDialogs::AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) {
    std::string typed;
    PasswordAnswer answer{owner_, &typed, PasswordWindow::Texts(fileName, wrongBefore)};
    const INT_PTR result =
        DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_PASSWORD), owner_, PasswordProc, LPARAM(&answer));
    // window_ is told of both outcomes and has the last word. A dialog that could not be created
    // returns something other than IDOK and counts as a cancel.
    if (!window_.Answered(result == IDOK)) {
        platform::WipeSecret(typed);
        return false;
    }
    platform::WipeSecret(password);
    platform::AppendSecret(password, typed);
    platform::WipeSecret(typed);
    return true;
}

bool Win32DatabaseDialogs::AskRepair() {
    return repair_.Answered(MessageBoxW(owner_, platform::WideOf(t::kRepairQuestion).c_str(),
                                        platform::WideOf(texts::kAppTitle).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES);
}

void Win32DatabaseDialogs::ShowOldFormat() {
    MessageBoxW(owner_, platform::WideOf(t::kOldFormat).c_str(), platform::WideOf(texts::kAppTitle).c_str(), MB_OK | MB_ICONINFORMATION);
}

void Win32DatabaseDialogs::ShowRepairLog(const std::string& log) {
    MessageBoxW(owner_, platform::WideOf(log).c_str(), platform::WideOf(texts::kAppTitle).c_str(), MB_OK | MB_ICONWARNING);
}

INT_PTR CALLBACK Win32DatabaseDialogs::WaitProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SetWindowTextW(dialog, platform::WideOf(t::kWaitCaption).c_str());
            SetDlgItemTextW(dialog, IDC_WAIT_TEXT, platform::WideOf(t::kWaitRepairing).c_str());
            SetDlgItemTextW(dialog, IDC_WAIT_ABORT, platform::WideOf(t::kAbort).c_str());
            SetDlgItemTextW(dialog, IDC_WAIT_BACKGROUND, platform::WideOf(t::kBackgroundMode).c_str());
            // The bar runs from 0 to 100, so WaitProgress takes whole percents.
            SendDlgItemMessageW(dialog, IDC_WAIT_PROGRESS, PBM_SETRANGE32, 0, 100);
            return TRUE;
        case WM_COMMAND: {
            auto* self = reinterpret_cast<Win32DatabaseDialogs*>(GetWindowLongPtrW(dialog, DWLP_USER));
            if (LOWORD(wParam) == IDC_WAIT_ABORT) self->abortRequested_ = true;  // the copy stops at its next step
            // IDCANCEL comes from Esc or the close box. It only hides the window, as Background
            // Mode does, and does not ask for an abort.
            if (LOWORD(wParam) == IDC_WAIT_BACKGROUND || LOWORD(wParam) == IDCANCEL)
                ShowWindow(dialog, SW_HIDE);  // the work goes on
            return TRUE;
        }
    }
    return FALSE;
}

void Win32DatabaseDialogs::ShowWait() {
    // Clears an abort left from an earlier wait, which would otherwise stop the new work at its
    // first step.
    abortRequested_ = false;
    // The window is created once and reused, since CloseWait only hides it.
    if (!wait_)
        wait_ = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_WAIT), owner_, WaitProc, LPARAM(this));
    SendDlgItemMessageW(wait_, IDC_WAIT_PROGRESS, PBM_SETPOS, 0, 0);
    CentreOn(wait_, owner_);
    ShowWindow(wait_, SW_SHOW);
    // Handles the waiting messages at once, so the window is painted before the work begins.
    WaitProgress(0);
}

// Returns false once Abort was pressed, and goes on doing so until the next ShowWait. The buttons
// respond only as often as the work calls this.
bool Win32DatabaseDialogs::WaitProgress(int percent) {
    if (wait_) SendDlgItemMessageW(wait_, IDC_WAIT_PROGRESS, PBM_SETPOS, WPARAM(percent), 0);
    // Lets Abort and Background Mode be pressed.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message was taken off the queue here, so it is posted again for the
            // program's main loop. Without the break this loop would fetch it again without end.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        // Handles Tab, Enter and Esc for the wait window. A message it has taken is already
        // dispatched and must not be dispatched twice.
        if (wait_ && IsDialogMessageW(wait_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return !abortRequested_;
}

void Win32DatabaseDialogs::CloseWait() {
    if (wait_) ShowWindow(wait_, SW_HIDE);
}

}  // namespace baselift::win32
