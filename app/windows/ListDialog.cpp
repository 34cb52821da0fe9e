/*
 * Shows a table of texts in a modal dialog with a save button and a close button. RunListDialog
 * bundles its arguments into a ListContent and passes its address to ListProc, which fills the
 * controls once and later calls the save action through the same pointer. Nothing is copied into
 * the bundle, so the caller's data must stay unchanged in place until the dialog closes.
 */
#include "app/windows/ListDialog.h"

#include <commctrl.h>

#include <algorithm>

#include "app/common/WindowTexts.h"
#include "app/windows/ResourceIds.h"
#include "platform/WideText.h"

namespace baselift::win32 {
namespace {

struct ListContent {
    const std::string& caption;
    const std::string& heading;
    const std::vector<std::string>& columns;
    const std::vector<std::vector<std::string>>& rows;
    const std::function<void()>& save;
};

void Fill(HWND dialog, const ListContent& c) {
    SetWindowTextW(dialog, platform::WideOf(c.caption).c_str());
    SetDlgItemTextW(dialog, IDC_LIST_HEADING, platform::WideOf(c.heading).c_str());
    SetDlgItemTextW(dialog, IDC_LIST_SAVE, platform::WideOf(window_texts::kSave).c_str());
    SetDlgItemTextW(dialog, IDCANCEL, platform::WideOf(window_texts::kClose).c_str());
    HWND list = GetDlgItem(dialog, IDC_LIST_VIEW);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    for (size_t i = 0; i < c.columns.size(); ++i) {
        // A local copy, because pszText is a pointer to non-const text; the list view takes its
        // own copy during the call.
        std::wstring text = platform::WideOf(c.columns[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = text.data();
        column.iSubItem = int(i);
        ListView_InsertColumn(list, int(i), &column);
    }
    for (size_t r = 0; r < c.rows.size(); ++r) {
        // Cells beyond the last column are dropped, and a row with fewer cells leaves the rest
        // blank.
        for (size_t i = 0; i < c.rows[r].size() && i < c.columns.size(); ++i) {
            std::wstring text = platform::WideOf(c.rows[r][i]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = int(r);
            item.iSubItem = int(i);
            item.pszText = text.data();
            // Only the first cell creates the item; the others set texts on it, so cell 0 has to
            // come first.
            if (i == 0) ListView_InsertItem(list, &item);
            else ListView_SetItem(list, &item);
        }
    }
    // Each column as wide as its widest text or its header (as the Qt list
    // sizes its columns), the last one also filling the room left; a list
    // wider than the dialog scrolls sideways.
    RECT room{};
    GetClientRect(list, &room);
    // The vertical scroll bar's width is kept free even when no bar shows. With 500 pixels of
    // room, a bar of 17 and a first column of 200, the last of two columns gets at least 283.
    int left = room.right - room.left - GetSystemMetrics(SM_CXVSCROLL);
    for (size_t i = 0; i < c.columns.size(); ++i) {
        // Sizes the column to its cells only, so the result is read back and compared with the
        // header's width.
        ListView_SetColumnWidth(list, int(i), LVSCW_AUTOSIZE);
        const std::wstring header = platform::WideOf(c.columns[i]);
        constexpr int kHeaderMargin = 16;  // the header's padding on both sides of its text
        int width = std::max(ListView_GetColumnWidth(list, int(i)),
                             ListView_GetStringWidth(list, header.c_str()) + kHeaderMargin);
        // If the earlier columns have used up the room, `left` is negative and the column keeps
        // its own width.
        if (i + 1 == c.columns.size()) width = std::max(width, left);
        ListView_SetColumnWidth(list, int(i), width);
        left -= width;
    }
}

INT_PTR CALLBACK ListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // The pointer comes only with this message, so it is stored in the dialog for the save
            // button.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            Fill(dialog, *reinterpret_cast<const ListContent*>(lParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_LIST_SAVE) {
                reinterpret_cast<const ListContent*>(GetWindowLongPtrW(dialog, DWLP_USER))->save();
                return TRUE;
            }
            // IDOK comes from Enter, IDCANCEL from the close button, Esc or the title bar; all of
            // them just close the dialog.
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

}  // namespace

void RunListDialog(HINSTANCE instance, HWND owner, const std::string& caption, const std::string& heading,
                   const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows,
                   const std::function<void()>& save) {
    const ListContent content{caption, heading, columns, rows, save};
    // Returns only when the dialog has ended, which keeps `content` and the references in it valid
    // throughout.
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_LIST), owner, ListProc, LPARAM(&content));
}

}  // namespace baselift::win32
