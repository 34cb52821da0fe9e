#pragma once
// Every text the window shows of its own (UTF-8), for both drawings of it.
// The job's texts (captions of its phases, its questions and messages) are
// in job/JobTexts.h.

namespace baselift::window_texts {

inline constexpr const char* kDesktopToMobile = "Varen 7 (Windows)  -> Varen 7 (Android)";  // two spaces
inline constexpr const char* kMobileToDesktop = "Varen 7 (Android)  -> Varen 7 (Windows)";
inline constexpr const char* kChooseFile = "Выбрать файл базы для конвертации";
inline constexpr const char* kStart = "Начать";
inline constexpr const char* kStop = "Остановить";
inline constexpr const char* kNewFile = "Новый файл";

// The open dialog's filters: a description that names its pattern, and the pattern.
inline constexpr const char* kDesktopFilesText = "База партий Varen7 WINDOWS (*.bbp)";
inline constexpr const char* kDesktopFilesPattern = "*.bbp";
inline constexpr const char* kMobileFilesText = "База партий Varen7 ABDROID (*.bbpn)";
inline constexpr const char* kMobileFilesPattern = "*.bbpn";
inline constexpr const char* kAllFilesText = "Все файлы (*)";
inline constexpr const char* kAllFilesPattern = "*";

// Asked when Stop is pressed or the window is closed during a conversion.
inline constexpr const char* kStopQuestion = "Прервать конвертацию?";

// The completion box's line of counts: "Скопировано: партий 25, ... мест 1."
inline constexpr const char* kCopiedBefore = "Скопировано: ";
// The progress bar's text: "<phase>: n из N (p %)".
inline constexpr const char* kProgressOf = " из ";

// The password window's label before its edit box.
inline constexpr const char* kPasswordLabel = "Пароль:";

}  // namespace baselift::window_texts
