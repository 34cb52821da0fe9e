#pragma once
// A progress bar that draws its window text centred on itself, over the
// bar in the system's visual style (or the classic look when no style is
// active). The text is set with SetWindowTextW and read back with
// GetWindowTextW like any window's; the bar's font is set with WM_SETFONT.

#include <windows.h>

namespace baselift::win32 {

// Subclasses `bar` (a PROGRESS_CLASS control) for the lifetime of the window.
void DrawTextOnProgressBar(HWND bar);

}  // namespace baselift::win32
