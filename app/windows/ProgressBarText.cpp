/*
 * Replaces a progress bar's painting so that the bar's window text appears centred on it.
 * DrawTextOnProgressBar attaches BarProc, which keeps the font, repaints on text changes and hands
 * WM_PAINT to Paint. Paint reads range, position and text from the control itself, draws the bar
 * in the visual style or else in classic colours, and puts the text on top. The font must be sent
 * after the subclass is attached.
 */
#include "app/windows/ProgressBarText.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <string>

namespace baselift::win32 {
namespace {

constexpr UINT_PTR kSubclassId = 1;

// Background and fill in the visual style: false when no style is active
// or it has no progress bar parts.
bool DrawThemedBar(HWND bar, HDC dc, const RECT& whole, double fraction) {
    HTHEME theme = OpenThemeData(bar, L"PROGRESS");
    if (!theme) return false;
    // Styles without a PP_FILL part show their progress with PP_CHUNK.
    const int fillPart = IsThemePartDefined(theme, PP_FILL, 0) ? PP_FILL : PP_CHUNK;
    bool drawn = SUCCEEDED(DrawThemeBackground(theme, dc, PP_BAR, 0, &whole, nullptr));
    if (drawn) {
        // Starts as the whole bar, so there is a usable rectangle even if the content rectangle
        // cannot be had.
        RECT inner = whole;
        GetThemeBackgroundContentRect(theme, dc, PP_BAR, 0, &whole, &inner);
        RECT fill = inner;
        // With the inner area from 2 to 202 and a fraction of 0.25, the fill ends at 2 + 50 = 52.
        fill.right = inner.left + LONG((inner.right - inner.left) * fraction);
        if (fill.right > fill.left)
            drawn = SUCCEEDED(DrawThemeBackground(theme, dc, fillPart, fillPart == PP_FILL ? PBFS_NORMAL : 0, &fill,
                                                  nullptr));
    }
    CloseThemeData(theme);
    return drawn;
}

void DrawClassicBar(HDC dc, RECT whole, double fraction) {
    FillRect(dc, &whole, GetSysColorBrush(COLOR_BTNFACE));
    // BF_ADJUST shrinks `whole` to the area inside the edge, so the fill computed next does not
    // cover the border. It is a by-value copy, and the caller's rectangle stays as it was.
    DrawEdge(dc, &whole, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    RECT fill = whole;
    fill.right = whole.left + LONG((whole.right - whole.left) * fraction);
    if (fill.right > fill.left) FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
}

void Paint(HWND bar, HFONT font) {
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(bar, &ps);
    RECT whole;
    GetClientRect(bar, &whole);
    const int width = whole.right - whole.left, height = whole.bottom - whole.top;
    // Drawn off the screen first, so that the text never flickers.
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);

    PBRANGE range{};
    SendMessageW(bar, PBM_GETRANGE, FALSE, LPARAM(&range));
    const int position = int(SendMessageW(bar, PBM_GETPOS, 0, 0));
    const double span = double(range.iHigh) - range.iLow;
    // A range of 0 to 200 at position 50 gives 0.25. An empty range counts as no progress and
    // avoids a division by zero.
    const double fraction = span <= 0 ? 0 : (position - range.iLow) / span;
    if (!DrawThemedBar(bar, dc, whole, fraction)) DrawClassicBar(dc, whole, fraction);

    const int length = GetWindowTextLengthW(bar);
    if (length > 0) {
        std::wstring text(size_t(length) + 1, L'\0');
        text.resize(size_t(GetWindowTextW(bar, text.data(), length + 1)));
        HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        // Light over the filled part, dark over the rest, so that the text
        // reads wherever the fill has reached.
        const LONG edge = whole.left + LONG((whole.right - whole.left) * fraction);
        const RECT parts[2] = {{whole.left, whole.top, edge, whole.bottom}, {edge, whole.top, whole.right, whole.bottom}};
        const int colours[2] = {COLOR_HIGHLIGHTTEXT, COLOR_WINDOWTEXT};
        // The same text is drawn twice in the same box, each time clipped to one part, so a letter
        // across the edge changes colour in the middle. At width 200 and fraction 0.25 the parts
        // are 0 to 50 and 50 to 200; an empty part is skipped.
        for (int i = 0; i < 2; ++i) {
            if (parts[i].right <= parts[i].left) continue;
            SaveDC(dc);
            IntersectClipRect(dc, parts[i].left, parts[i].top, parts[i].right, parts[i].bottom);
            SetTextColor(dc, GetSysColor(colours[i]));
            RECT box = whole;
            DrawTextW(dc, text.c_str(), int(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            // Undoes the clipping; otherwise the second part would be intersected with the first
            // and nothing of it drawn.
            RestoreDC(dc, -1);
        }
        if (oldFont) SelectObject(dc, oldFont);
    }
    BitBlt(screen, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(bar, &ps);
}

LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // A heap slot that belongs to the subclass and holds the font handle between messages. The
    // font itself belongs to whoever sent it and must outlive the bar's painting.
    HFONT* font = reinterpret_cast<HFONT*>(data);
    switch (message) {
        case WM_SETFONT:
            *font = HFONT(wParam);
            if (LOWORD(lParam)) InvalidateRect(bar, nullptr, FALSE);
            return 0;
        case WM_GETFONT: return LRESULT(*font);
        case WM_SETTEXT: {
            // The control stores the new text first, since the repaint reads it back from there.
            const LRESULT done = DefSubclassProc(bar, message, wParam, lParam);
            InvalidateRect(bar, nullptr, FALSE);
            return done;
        }
        // Claims the background is erased; Paint covers the whole area, and a separate erase would
        // flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: Paint(bar, *font); return 0;
        // The last message the window gets, so the slot can be freed here; the message still goes
        // on to the control's own procedure.
        case WM_NCDESTROY:
            RemoveWindowSubclass(bar, BarProc, kSubclassId);
            delete font;
            break;
    }
    return DefSubclassProc(bar, message, wParam, lParam);
}

}  // namespace

// The slot starts null, and until a WM_SETFONT arrives the text is drawn in the DC's default font.
void DrawTextOnProgressBar(HWND bar) { SetWindowSubclass(bar, BarProc, kSubclassId, DWORD_PTR(new HFONT(nullptr))); }

}  // namespace baselift::win32
