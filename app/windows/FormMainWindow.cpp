/*
 * Builds the program's main window and ties it to logic_: window events become calls such as
 * StartClicked or Drop, and logic_ answers through the FormMainView methods, which set texts,
 * controls and progress and open dialogs. Run and ProcessEvents both take messages from the queue
 * and pass them through Dispatch. They share quitSeen_ and exitCode_, so a WM_QUIT taken by
 * ProcessEvents still ends Run. Construction has a fixed order: dpi_ before any scaling, the
 * window before its controls, the font family before the first font.
 */
#include "app/windows/FormMainWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <exception>

#include "app/common/FormLayout.h"
#include "app/common/WindowTexts.h"
#include "app/windows/ListDialog.h"
#include "app/windows/ProgressBarText.h"
#include "app/windows/ResourceIds.h"
#include "platform/WideText.h"
#include "job/JobTexts.h"
#include "platform/FileManager.h"

namespace baselift::win32 {
namespace {

namespace layout = form_layout;
namespace t = window_texts;

// Used both to compute the frame and to create the window; the two must agree or the client area
// comes out the wrong size.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // no minimise, maximise or sizing

// Being called at all means the family exists, so the first call sets the caller's flag and
// returns 0 to stop the enumeration.
int CALLBACK FoundFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FontInstalled(const wchar_t* family) {
    LOGFONTW wanted{};
    // With DEFAULT_CHARSET and a face name, the enumeration covers that one family in all its
    // character sets.
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, FoundFamily, LPARAM(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// "Segoe UI" where installed (every Windows since Vista), else the
// system's shell font.
std::wstring WindowFontFamily() {
    for (const wchar_t* family : {L"Segoe UI", L"Tahoma", L"MS Shell Dlg 2"})
        if (FontInstalled(family)) return family;
    // "MS Shell Dlg 2" is a name the system maps to a real font, so it is usable even when the
    // enumeration does not list it.
    return L"MS Shell Dlg 2";
}

// Width in pixels of one line of text in the given font. The old font is selected back before the
// DC is released, so the measured font is not left in use.
int TextWidth(HFONT font, const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

// The caller owns the returned list and must destroy it. ImageList_AddIcon copies the picture, so
// the icon can be destroyed at once; if the icon does not load, the list comes back without an
// image.
HIMAGELIST ButtonImage(HINSTANCE instance, int icon, int pixels) {
    HIMAGELIST list = ImageList_Create(pixels, pixels, ILC_COLOR32 | ILC_MASK, 1, 0);
    if (HICON image = HICON(LoadImageW(instance, MAKEINTRESOURCEW(icon), IMAGE_ICON, pixels, pixels, 0))) {
        ImageList_AddIcon(list, image);
        DestroyIcon(image);
    }
    return list;
}

// A null image becomes BCCL_NOGLYPH, which makes the button show no picture. The button does not
// take over the list, so the list must outlive its use here.
void SetButtonImage(HWND button, HIMAGELIST image) {
    BUTTON_IMAGELIST b{};
    b.himl = image ? image : BCCL_NOGLYPH;
    b.margin = RECT{4, 0, 0, 0};
    b.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    SendMessageW(button, BCM_SETIMAGELIST, 0, LPARAM(&b));
}

// "description\0pattern\0...\0\0"
std::wstring FilterList(const std::vector<FileFilter>& filters) {
    // One filter with text "A" and pattern "*.a" gives A, null, *.a, null, null: the file dialogs
    // read pairs until they meet an empty string.
    std::wstring filter;
    for (const FileFilter& f : filters) filter += platform::WideOf(f.text) + L'\0' + platform::WideOf(f.pattern) + L'\0';
    return filter + L'\0';
}

// The key the window's settings are kept under.
constexpr const wchar_t* kSettingsKey = L"Software\\Baselift";

// The buffer has one place more than the reported length, for the terminator. That length may be
// larger than the real one, so the text is cut to the count GetWindowTextW returns.
std::wstring WindowText(HWND w) {
    std::wstring text(size_t(GetWindowTextLengthW(w)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(w, text.data(), int(text.size()))));
    return text;
}

}  // namespace

// logic_ receives *this while the members declared after it, hwnd_ among them, are not yet
// initialised, so its constructor must not call the view.
FormMainWindow::FormMainWindow(HINSTANCE instance, MobileEditionStore& mobile, DesktopStore& desktop)
    : instance_(instance), logic_(*this, mobile, desktop) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_BASELIFT));
    wc.hIconSm = HICON(LoadImageW(instance, MAKEINTRESOURCEW(IDI_BASELIFT), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                  GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);

    HDC screen = GetDC(nullptr);
    // Read before the first call of Scaled, which would otherwise work with the default of 96. At
    // 144 dots per inch a layout length of 100 becomes 150 pixels.
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    // The layout gives the client area; AdjustWindowRectEx widens it by caption and borders, which
    // may make left and top negative, hence the subtractions below.
    RECT frame{0, 0, Scaled(layout::kClientWidth), Scaled(layout::kClientHeight)};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    // Passing `this` as the last argument lets WindowProc find the object during WM_NCCREATE,
    // before this call has returned.
    hwnd_ = CreateWindowExW(0, kClassName, platform::WideOf(texts::kAppTitle).c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    CreateControls();
    DragAcceptFiles(hwnd_, TRUE);
}

FormMainWindow::~FormMainWindow() {
    // The window goes first, because its controls still use the fonts and image lists deleted
    // below. After a normal close it no longer exists and the test skips it.
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    for (auto& [size, font] : fonts_) DeleteObject(font);
    if (startImage_) ImageList_Destroy(startImage_);
    if (chooseImage_) ImageList_Destroy(chooseImage_);
}

// Fonts are created once for each tenth of a point and kept until the destructor, since controls
// hold only the handle. Size 9.0 has the key 90, and at 96 dots per inch its height is 90 * 96 /
// 720 = 12 pixels. The minus sign asks for character height without the internal leading.
HFONT FormMainWindow::FontOfSize(double points) {
    const int tenths = int(points * 10 + 0.5);
    HFONT& font = fonts_[tenths];
    if (!font) {
        LOGFONTW lf{};
        lf.lfHeight = -MulDiv(tenths, dpi_, 720);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = CLEARTYPE_QUALITY;
        lstrcpynW(lf.lfFaceName, fontFamily_.c_str(), LF_FACESIZE);
        font = CreateFontIndirectW(&lf);
    }
    return font;
}

void FormMainWindow::CreateControls() {
    // Must be set before the first FontOfSize: the cache is keyed by size alone, so a font made
    // with another family would stay in it.
    fontFamily_ = WindowFontFamily();
    // As large as lets the longest captions fit their controls.
    fontPoints_ = layout::FittingPointSize(layout::kFontPoints, layout::kLeastFontPoints, layout::kFontStep,
                                           [&](double size) {
                                               // Both sides are in screen pixels: the text is
                                               // measured in a font made for dpi_, and the room is
                                               // scaled by the same dpi_. One caption that is too
                                               // wide rejects the size.
                                               for (const layout::Fit& f : layout::kFits)
                                                   if (TextWidth(FontOfSize(size), platform::WideOf(f.text)) > Scaled(f.room))
                                                       return false;
                                               return true;
                                           });
    HFONT font = FontOfSize(fontPoints_);
    // Makes one child control from a layout rectangle. For a child window the menu argument
    // carries the control number, by which Control and WM_COMMAND identify it later.
    auto make = [&](const wchar_t* cls, const char* text, DWORD style, DWORD exStyle, int id, const layout::Rect& r) {
        HWND w = CreateWindowExW(exStyle, cls, platform::WideOf(text).c_str(), WS_CHILD | WS_VISIBLE | style, Scaled(r.left),
                                 Scaled(r.top), Scaled(r.width), Scaled(r.height), hwnd_, HMENU(INT_PTR(id)),
                                 instance_, nullptr);
        SendMessageW(w, WM_SETFONT, WPARAM(font), FALSE);
        return w;
    };
    // Created in the order of the keyboard's Tab; the frame last, below the
    // others.
    make(WC_BUTTONW, t::kDesktopToMobile, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, IDC_RADIOBUTTON1,
         layout::kRadioButton1);
    // Without WS_GROUP it stays in the group the first radio button opens, so the arrow keys move
    // between the two and checking one clears the other. The WS_GROUP on the next button ends the
    // group.
    make(WC_BUTTONW, t::kMobileToDesktop, BS_AUTORADIOBUTTON, 0, IDC_RADIOBUTTON2, layout::kRadioButton2);
    HWND choose = make(WC_BUTTONW, t::kChooseFile, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 0, IDC_BITBTN1,
                       layout::kBitBtn1);
    make(WC_EDITW, "", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, IDC_EDIT1, layout::kEdit1);
    HWND start = make(WC_BUTTONW, t::kStart, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, IDC_BITBTN2, layout::kBitBtn2);
    HWND bar = make(PROGRESS_CLASSW, "", 0, 0, IDC_PROGRESSBAR1, layout::kProgressBar1);
    make(WC_STATICW, t::kNewFile, SS_LEFT, 0, IDC_LABEL1, layout::kLabel1);
    make(WC_EDITW, "", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, IDC_EDIT2, layout::kEdit2);
    // WS_CLIPSIBLINGS keeps the frame from painting over the controls that lie inside it.
    make(WC_BUTTONW, "", BS_GROUPBOX | WS_CLIPSIBLINGS, 0, IDC_GROUPBOX1, layout::kGroupBox1);

    // One direction is checked from the start, so SelectedDirection has a definite answer before
    // the user clicks.
    CheckRadioButton(hwnd_, IDC_RADIOBUTTON1, IDC_RADIOBUTTON2, IDC_RADIOBUTTON1);
    DrawTextOnProgressBar(bar);
    // Sent a second time on purpose: the WM_SETFONT from `make` came before the bar was
    // subclassed, and the text drawing uses only the font it receives itself.
    SendMessageW(bar, WM_SETFONT, WPARAM(font), FALSE);
    SendMessageW(bar, PBM_SETRANGE32, 0, 1);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    chooseImage_ = ButtonImage(instance_, IDI_OPEN, Scaled(layout::kChooseImage));
    startImage_ = ButtonImage(instance_, IDI_START, Scaled(layout::kStartImage));
    SetButtonImage(choose, chooseImage_);
    SetButtonImage(start, startImage_);
}

// Centres in the work area, which leaves out the taskbar; its left and top are added because it
// need not begin at 0. A window of 600 by 400 in an area of 1920 by 1040 goes to 660, 320. The
// logic is told last, when the window is visible and has its focus.
void FormMainWindow::Show(int showCommand) {
    RECT work{}, frame{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(hwnd_, &frame);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(hwnd_, showCommand);
    UpdateWindow(hwnd_);
    SetFocus(Control(IDC_BITBTN1));
    logic_.Shown();
}

void FormMainWindow::Dispatch(MSG& msg) {
    // Tested before IsDialogMessageW, which would turn Enter into a button command. The window
    // test leaves Enter alone in other windows served by the same loop.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd))) {
        logic_.EnterPressed();
        return;
    }
    // A true result means the message has already been translated and dispatched, so handling it
    // again would deliver it twice.
    if (IsDialogMessageW(hwnd_, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop. If ProcessEvents has
// already removed WM_QUIT, quitSeen_ ends it without waiting for a message that will not come
// again.
int FormMainWindow::Run() {
    MSG msg;
    while (!quitSeen_ && GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
    return quitSeen_ ? exitCode_ : int(msg.wParam);
}

// Handles what is waiting in the queue and returns without blocking. Handlers run inside this
// call, so the logic can be entered again before its caller continues.
void FormMainWindow::ProcessEvents() {
    MSG msg;
    while (!quitSeen_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Kept for the main loop, which ends on it once the job is over.
            quitSeen_ = true;
            exitCode_ = int(msg.wParam);
            return;
        }
        Dispatch(msg);
    }
}

LRESULT CALLBACK FormMainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message that carries the creation argument. hwnd_ is set here because
    // CreateWindowExW has not returned yet, while Handle already needs it for the messages that
    // follow.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<FormMainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(self));
    }
    auto* self = reinterpret_cast<FormMainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, when no object is attached yet; they get the
    // default treatment.
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Nothing may leave a window procedure by an exception.
    try {
        return self->Handle(message, wParam, lParam);
    } catch (const std::exception& e) {
        self->Error(e.what());
        return 0;
    }
}

LRESULT FormMainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        // Controls offer this message to their parent first, with their own handle in wParam.
        // Returning TRUE stops there, so the arrow does not replace the hand; disabled controls
        // fall through to the default.
        case WM_SETCURSOR: {
            const int id = GetDlgCtrlID(HWND(wParam));
            const bool active = id == IDC_RADIOBUTTON1 || id == IDC_RADIOBUTTON2 || id == IDC_BITBTN1 || id == IDC_BITBTN2;
            if (active && LOWORD(lParam) == HTCLIENT && IsWindowEnabled(HWND(wParam))) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        }
        case WM_DROPFILES: OnDropFiles(HDROP(wParam)); return 0;
        // The logic may refuse to close. The message is not passed on in either case, since
        // DefWindowProcW would destroy the window regardless.
        case WM_CLOSE:
            if (logic_.CloseRequested()) DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void FormMainWindow::OnCommand(int id, int code) {
    // BN_CLICKED is 0, the code that dialog key commands carry too, so IDOK gets past this test
    // while notifications of the edit fields do not.
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDC_RADIOBUTTON1:
        case IDC_RADIOBUTTON2: logic_.DirectionClicked(); break;
        case IDC_BITBTN1: logic_.ChooseFileClicked(); break;
        case IDC_BITBTN2: logic_.StartClicked(); break;
        case IDOK: logic_.EnterPressed(); break;  // Enter, where the dialog keys handled it
    }
}

void FormMainWindow::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of files. Below, a null buffer asks for a path's
    // length without its terminator, hence the extra place.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(size_t(DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size())));
        paths.push_back(platform::Utf8OfWide(path));
    }
    // Frees the drop's memory; the paths have been copied by now, so the logic may take its time
    // with them.
    DragFinish(drop);
    logic_.Drop(paths);
}

std::string FormMainWindow::SourceText() const { return platform::Utf8OfWide(WindowText(Control(IDC_EDIT1))); }

void FormMainWindow::SetSourceText(const std::string& path) { SetWindowTextW(Control(IDC_EDIT1), platform::WideOf(path).c_str()); }

void FormMainWindow::SetDestinationText(const std::string& path) {
    SetWindowTextW(Control(IDC_EDIT2), platform::WideOf(path).c_str());
}

ConversionDirection FormMainWindow::SelectedDirection() const {
    return IsDlgButtonChecked(hwnd_, IDC_RADIOBUTTON1) == BST_CHECKED ? ConversionDirection::WindowsToAndroid
                                                                       : ConversionDirection::AndroidToWindows;
}

void FormMainWindow::SelectDirection(ConversionDirection direction) {
    // Checking by code sends no BN_CLICKED, so this does not lead back to DirectionClicked.
    CheckRadioButton(hwnd_, IDC_RADIOBUTTON1, IDC_RADIOBUTTON2,
                     direction == ConversionDirection::WindowsToAndroid ? IDC_RADIOBUTTON1 : IDC_RADIOBUTTON2);
}

void FormMainWindow::SetCaption(const std::string& caption) { SetWindowTextW(hwnd_, platform::WideOf(caption).c_str()); }

// The start button is left out, so it stays usable while the file and direction choices are
// locked.
void FormMainWindow::SetChoiceEnabled(bool enabled) {
    for (int id : {IDC_BITBTN1, IDC_RADIOBUTTON1, IDC_RADIOBUTTON2}) EnableWindow(Control(id), enabled);
}

void FormMainWindow::SetStartButton(const std::string& caption, bool withImage) {
    HWND start = Control(IDC_BITBTN2);
    EnableWindow(start, TRUE);
    SetButtonImage(start, withImage ? startImage_ : nullptr);
    SetWindowTextW(start, platform::WideOf(caption).c_str());
    // Comes after the new caption is set, because the fitting reads the text back from the button.
    FitStartButton();
}

// The button keeps its width: a caption that does not fit is set smaller.
void FormMainWindow::FitStartButton() {
    HWND start = Control(IDC_BITBTN2);
    const std::wstring caption = WindowText(start);
    const int room = Scaled(layout::kBitBtn2.width - layout::kStartButtonFrame);
    // The search begins at fontPoints_, not at the size last set, so a short caption following a
    // long one is not held to the smaller font.
    const double points = layout::FittingPointSize(fontPoints_, layout::kLeastButtonPoints, layout::kButtonStep,
                                                   [&](double size) { return TextWidth(FontOfSize(size), caption) <= room; });
    SendMessageW(start, WM_SETFONT, WPARAM(FontOfSize(points)), TRUE);
}

void FormMainWindow::ShowProgress(const ProgressShown& progress) {
    HWND bar = Control(IDC_PROGRESSBAR1);
    // The text first: whoever watches the value sees the text that goes with it.
    SetWindowTextW(bar, platform::WideOf(progress.text).c_str());
    // The range goes before the position, which the bar limits to its current range: with the
    // initial 0 to 1, a position of 50 set first would be cut to 1.
    SendMessageW(bar, PBM_SETRANGE32, 0, progress.maximum);
    SendMessageW(bar, PBM_SETPOS, WPARAM(progress.value), 0);
}

// Posted, not sent, so the caller finishes before the close is handled. It then passes through
// CloseRequested like a close by the user.
void FormMainWindow::CloseWindow() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

bool FormMainWindow::AskYesNo(const std::string& caption, const std::string& text, QuestionIcon icon) {
    const UINT kind = icon == QuestionIcon::Information ? MB_ICONINFORMATION : MB_ICONQUESTION;
    // "No" is the default button, so a careless Enter does not agree. Anything but IDYES, a failed
    // box included, counts as no.
    return MessageBoxW(hwnd_, platform::WideOf(text).c_str(), platform::WideOf(caption).c_str(), MB_YESNO | MB_DEFBUTTON2 | kind) == IDYES;
}

void FormMainWindow::Information(const std::string& caption, const std::string& text) {
    MessageBoxW(hwnd_, platform::WideOf(text).c_str(), platform::WideOf(caption).c_str(), MB_OK | MB_ICONINFORMATION);
}

void FormMainWindow::Message(const std::string& text) {
    MessageBoxW(hwnd_, platform::WideOf(text).c_str(), platform::WideOf(texts::kAppTitle).c_str(), MB_OK);
}

void FormMainWindow::Error(const std::string& text) {
    MessageBoxW(hwnd_, platform::WideOf(text).c_str(), platform::WideOf(texts::kAppTitle).c_str(), MB_OK | MB_ICONERROR);
}

namespace {

// One run of the open or the save dialog (`save`), with the flags that
// differ; `file` is the proposed name and receives the chosen one.
std::optional<std::string> RunFileDialog(HWND owner, bool save, const std::vector<FileFilter>& filters,
                                         std::wstring file, const std::wstring& title, const std::wstring& folder,
                                         DWORD flags) {
    // Kept in a variable because the structure stores only a pointer, which must stay valid until
    // the dialog closes.
    const std::wstring filter = FilterList(filters);
    file.resize(32768, L'\0');  // the longest path Windows has
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING |
                OFN_DONTADDTORECENT | flags;
    // Cancelling and a failure of the dialog both come back as nullopt; the caller cannot tell
    // them apart.
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return std::nullopt;
    // The buffer still has its full length; this cuts it at the terminator so the zeros do not end
    // up in the result.
    file.resize(wcslen(file.c_str()));
    return platform::Utf8OfWide(file);
}

}  // namespace

std::optional<std::string> FormMainWindow::ChooseFile(const std::vector<FileFilter>& filters, const std::string& folder) {
    return RunFileDialog(hwnd_, false, filters, L"", L"", platform::WideOf(folder), OFN_FILEMUSTEXIST);
}

std::optional<std::string> FormMainWindow::ChooseSaveFile(const std::string& caption, const std::string& proposed,
                                                          const std::vector<FileFilter>& filters, bool confirmReplace) {
    return RunFileDialog(hwnd_, true, filters, platform::WideOf(proposed), platform::WideOf(caption), L"",
                         confirmReplace ? OFN_OVERWRITEPROMPT : 0);
}

void FormMainWindow::ShowList(const std::string& caption, const std::string& heading,
                              const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows,
                              const std::function<void()>& save) {
    RunListDialog(instance_, hwnd_, caption, heading, columns, rows, save);
}

// A missing value, one of another type and one too long for the buffer all give an empty string,
// the same as a stored empty text. The size is passed in bytes: 32768 characters are 65536.
std::string FormMainWindow::StoredSetting(const std::string& key) const {
    std::wstring value(32768, L'\0');
    DWORD bytes = DWORD(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, platform::WideOf(key).c_str(), RRF_RT_REG_SZ, nullptr,
                     value.data(), &bytes) != ERROR_SUCCESS)
        return {};
    value.resize(wcslen(value.c_str()));
    return platform::Utf8OfWide(value);
}

void FormMainWindow::StoreSetting(const std::string& key, const std::string& value) {
    // The size stored below is in bytes and includes the terminator: a text of 4 characters takes
    // (4 + 1) * 2 = 10.
    const std::wstring text = platform::WideOf(value);
    // A setting that cannot be kept costs the user a folder, not the job: no error box.
    (void)RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, platform::WideOf(key).c_str(), REG_SZ, text.c_str(),
                          DWORD((text.size() + 1) * sizeof(wchar_t)));
}

// The qualifier matters: without platform:: the method would call itself.
void FormMainWindow::ShowInFileManager(const std::string& path) { platform::ShowInFileManager(path); }

}  // namespace baselift::win32
