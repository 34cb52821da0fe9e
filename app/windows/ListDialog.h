#pragma once
// The list dialog on Windows (IDD_LIST): a heading, the rows in a list view
// of report style, "Сохранить…" (calls the save action; the dialog stays
// open) and "Закрыть". The skipped players' list is shown in it.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace baselift::win32 {

void RunListDialog(HINSTANCE instance, HWND owner, const std::string& caption, const std::string& heading,
                   const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows,
                   const std::function<void()>& save);

}  // namespace baselift::win32
