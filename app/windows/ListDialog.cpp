#include "app/windows/ListDialog.h"

#include <commctrl.h>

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
    RECT room{};
    GetClientRect(list, &room);
    // Code narrow, the name and the reason wider, the rest for the collision.
    const int width = room.right - room.left - GetSystemMetrics(SM_CXVSCROLL);
    const int shares[] = {12, 30, 20, 38};
    for (size_t i = 0; i < c.columns.size(); ++i) {
        std::wstring text = platform::WideOf(c.columns[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = text.data();
        column.cx = width * shares[i < 4 ? i : 3] / 100;
        column.iSubItem = int(i);
        ListView_InsertColumn(list, int(i), &column);
    }
    for (size_t r = 0; r < c.rows.size(); ++r) {
        for (size_t i = 0; i < c.rows[r].size() && i < c.columns.size(); ++i) {
            std::wstring text = platform::WideOf(c.rows[r][i]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = int(r);
            item.iSubItem = int(i);
            item.pszText = text.data();
            if (i == 0) ListView_InsertItem(list, &item);
            else ListView_SetItem(list, &item);
        }
    }
}

INT_PTR CALLBACK ListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            Fill(dialog, *reinterpret_cast<const ListContent*>(lParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_LIST_SAVE) {
                reinterpret_cast<const ListContent*>(GetWindowLongPtrW(dialog, DWLP_USER))->save();
                return TRUE;
            }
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
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_LIST), owner, ListProc, LPARAM(&content));
}

}  // namespace baselift::win32
