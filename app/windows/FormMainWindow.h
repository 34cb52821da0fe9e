#pragma once
// FormMain on Windows: the program's one window drawn with the common
// controls (version 6, in the system's visual style, by the program's
// manifest). The controls, their places and texts are those of
// app/common/FormLayout.h, scaled to the screen's dots per inch; what the
// window does is FormMainLogic's, to which every event goes. Control
// numbers are in ResourceIds.h.
//
// The window's own additions to the standard controls: the progress bar
// draws the job's progress text on itself (the window text of the bar), the
// four active controls show the hand cursor, Enter anywhere in the window
// starts (the message loop takes it before the focused control does), and
// a file dropped from the shell becomes the source.

#include <windows.h>

#include <commctrl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/common/FormMainLogic.h"
#include "app/common/FormMainView.h"

namespace baselift::win32 {

class FormMainWindow : private FormMainView {
public:
    FormMainWindow(HINSTANCE instance, MobileEditionStore& mobile, DesktopStore& desktop);
    ~FormMainWindow() override;
    FormMainWindow(const FormMainWindow&) = delete;
    FormMainWindow& operator=(const FormMainWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    FormMainLogic& Logic() { return logic_; }

    // Shows the window, centred on the screen.
    void Show(int showCommand);
    // The message loop until the window is closed; the program's exit code.
    int Run();

    static constexpr const wchar_t* kClassName = L"BaseliftFormMain";

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void OnCommand(int id, int code);
    void OnDropFiles(HDROP drop);
    // One message of the loop: Enter goes to the logic, dialog keys (Tab,
    // arrows) to the controls, the rest is dispatched.
    void Dispatch(MSG& msg);
    HWND Control(int id) const { return GetDlgItem(hwnd_, id); }
    int Scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }
    HFONT FontOfSize(double points);
    void FitStartButton();

    // FormMainView
    std::string SourceText() const override;
    void SetSourceText(const std::string& path) override;
    void SetDestinationText(const std::string& path) override;
    ConversionDirection SelectedDirection() const override;
    void SelectDirection(ConversionDirection direction) override;
    void SetCaption(const std::string& caption) override;
    void SetChoiceEnabled(bool enabled) override;
    void SetStartButton(const std::string& caption, bool withImage) override;
    void ShowProgress(const ProgressShown& progress) override;
    void ProcessEvents() override;
    void CloseWindow() override;
    bool AskYesNo(const std::string& caption, const std::string& text, QuestionIcon icon) override;
    void Information(const std::string& caption, const std::string& text) override;
    void Message(const std::string& text) override;
    void Error(const std::string& text) override;
    std::optional<std::string> ChooseFile(const std::vector<FileFilter>& filters, const std::string& folder) override;
    std::optional<std::string> ChooseSaveFile(const std::string& caption, const std::string& proposed,
                                              const std::vector<FileFilter>& filters, bool confirmReplace) override;
    void ShowList(const std::string& caption, const std::string& heading, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows, const std::function<void()>& save) override;
    // Kept under the user's registry key HKEY_CURRENT_USER\Software\Baselift.
    std::string StoredSetting(const std::string& key) const override;
    void StoreSetting(const std::string& key, const std::string& value) override;
    void ShowInFileManager(const std::string& path) override;

    HINSTANCE instance_;
    FormMainLogic logic_;
    HWND hwnd_ = nullptr;
    int dpi_ = 96;
    std::wstring fontFamily_;
    double fontPoints_ = 9.0;
    std::map<int, HFONT> fonts_;  // by tenths of a point
    HIMAGELIST startImage_ = nullptr;
    HIMAGELIST chooseImage_ = nullptr;
    bool quitSeen_ = false;  // WM_QUIT met while a job pumped the messages
    int exitCode_ = 0;
};

}  // namespace baselift::win32
