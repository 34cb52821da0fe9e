#include "tests/app/windows/WindowDriver.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace baselift::window_test {
namespace {

struct Search {
    DWORD process;
    const wchar_t* className;  // null: any
    const wchar_t* caption;    // null: any
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != s->process || !IsWindowVisible(window)) return TRUE;
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (s->className && std::wcscmp(cls, s->className) != 0) return TRUE;
    if (s->caption && TextOf(window) != s->caption) return TRUE;
    s->found = window;
    return FALSE;
}

HWND FindTopLevel(DWORD process, const wchar_t* className, const wchar_t* caption) {
    Search s{process, className, caption};
    EnumWindows(Visit, LPARAM(&s));
    return s.found;
}

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

void AppendChunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data) {
    const uint32_t n = uint32_t(data.size());
    const unsigned char length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    png.insert(png.end(), length, length + 4);
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + start, uInt(png.size() - start));
    const unsigned char c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    png.insert(png.end(), c, c + 4);
}

}  // namespace

Program::Program(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process_))
        Fail("cannot start the program");
    WaitForInputIdle(process_.hProcess, 20000);
    WaitUntil([&] { return (window_ = FindTopLevel(process_.dwProcessId, L"BaseliftFormMain", nullptr)) != nullptr; });
    if (!window_) Fail("the program showed no window");
}

Program::~Program() {
    DWORD code = 0;
    if (!WaitForExit(0, &code)) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

HWND Program::WaitForBox(const std::wstring& caption, int timeoutMs) const {
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindTopLevel(process_.dwProcessId, L"#32770", caption.c_str())) != nullptr; },
              timeoutMs);
    return box;
}

std::wstring Program::DescribeWindows() const {
    std::wstring all;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != process_.dwProcessId || !IsWindowVisible(w)) continue;
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        all += std::wstring(L"  [") + cls + L"] \"" + TextOf(w) + L"\"";
        if (std::wcscmp(cls, L"#32770") == 0) all += L": " + BoxMessage(w);
        all += L"\n";
    }
    return all;
}

bool Program::WaitForExit(int timeoutMs, DWORD* code) const {
    if (WaitForSingleObject(process_.hProcess, DWORD(timeoutMs)) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(process_.hProcess, code);
    return true;
}

std::wstring TextOf(HWND window) {
    const LRESULT n = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(size_t(n) + 1, L'\0');
    text.resize(size_t(SendMessageW(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()))));
    return text;
}

std::wstring BoxMessage(HWND box) {
    // A message box's text is its static control 0xFFFF; failing that, its
    // longest static text.
    if (HWND text = GetDlgItem(box, 0xFFFF)) return TextOf(text);
    std::wstring longest;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16] = {};
        GetClassNameW(child, cls, 16);
        if (std::wcscmp(cls, L"Static") == 0 && TextOf(child).size() > longest.size()) longest = TextOf(child);
    }
    return longest;
}

void Press(HWND window, int buttonId) {
    HWND button = GetDlgItem(window, buttonId);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), LPARAM(button));
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0;; waited += 5) {
        if (done()) return true;
        if (waited >= timeoutMs) return false;
        Sleep(5);
    }
}

bool SaveScreenshot(HWND window, int margin, const std::wstring& path) {
    // Whatever the window still has to paint is painted first.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    RECT r{};
    GetWindowRect(window, &r);
    r.left = std::max<LONG>(0, r.left - margin);
    r.top = std::max<LONG>(0, r.top - margin);
    r.right = std::min<LONG>(GetSystemMetrics(SM_CXVIRTUALSCREEN), r.right + margin);
    r.bottom = std::min<LONG>(GetSystemMetrics(SM_CYVIRTUALSCREEN), r.bottom + margin);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    GdiFlush();

    // PNG: 8-bit RGB rows, each behind filter byte 0.
    std::vector<unsigned char> raw;
    raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
    const auto* px = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = px + (size_t(y) * w + x) * 4;  // B G R x
            raw.push_back(p[2]);
            raw.push_back(p[1]);
            raw.push_back(p[0]);
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);

    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const unsigned char header[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                                      uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                                      8, 2, 0, 0, 0};
    AppendChunk(png, "IHDR", std::vector<unsigned char>(header, header + 13));
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace baselift::window_test
