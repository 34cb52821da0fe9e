#pragma once
// FormMain's controls: which there are, where they lie and what they say.
// Both drawings of the window build their controls from this table, at
// these pixel positions of the client area (left,top, width x height, at
// 96 dots per inch; a drawing on a denser screen scales them).
//
//   GroupBox1     0,0     569 x 177  the frame around everything
//   RadioButton1  24,17   241 x 17   "Varen 7 (Windows)  -> Varen 7 (Android)"
//   RadioButton2  24,47   241 x 17   "Varen 7 (Android)  -> Varen 7 (Windows)"
//   BitBtn1       271,16  274 x 48   "Выбрать файл базы для конвертации"
//   Edit1         24,70   450 x 23   the source path, read-only
//   BitBtn2       480,70  66 x 54    "Начать": the Start command
//   ProgressBar1  24,102  450 x 22
//   Label1        24,136  70 x 15    "Новый файл"
//   Edit2         100,130 445 x 23   the destination path, read-only
//
// The font is "Segoe UI" at 9 points. Where a stand-in of other metrics
// must serve, it is set a little smaller until the longest captions fit
// (FittingPointSize).

#include <functional>

#include "app/common/WindowTexts.h"

namespace baselift::form_layout {

struct Rect {
    int left, top, width, height;
};

inline constexpr int kClientWidth = 573;
inline constexpr int kClientHeight = 181;

inline constexpr Rect kGroupBox1{0, 0, 569, 177};
inline constexpr Rect kRadioButton1{24, 17, 241, 17};
inline constexpr Rect kRadioButton2{24, 47, 241, 17};
inline constexpr Rect kBitBtn1{271, 16, 274, 48};
inline constexpr Rect kEdit1{24, 70, 450, 23};
inline constexpr Rect kBitBtn2{480, 70, 66, 54};
inline constexpr Rect kProgressBar1{24, 102, 450, 22};
inline constexpr Rect kLabel1{24, 136, 70, 15};
inline constexpr Rect kEdit2{100, 130, 445, 23};

inline constexpr const char* kFontFamily = "Segoe UI";
inline constexpr double kFontPoints = 9.0;
// Never smaller than this, whatever the stand-in.
inline constexpr double kLeastFontPoints = 7.0;
inline constexpr double kFontStep = 0.25;

// The images on the two buttons, in pixels square.
inline constexpr int kChooseImage = 24;
inline constexpr int kStartImage = 16;

// A caption and the room it must fit in, in pixels at 96 dots per inch.
struct Fit {
    const char* text;
    int room;
};
inline constexpr Fit kFits[] = {
    {window_texts::kDesktopToMobile, kRadioButton1.width - 22},  // less the indicator
    {window_texts::kChooseFile, kBitBtn1.width - kChooseImage - 20},  // less the image
};

// The largest size from `from` down to `least`, in steps of `step`, at
// which `fits` holds (the least when none does).
inline double FittingPointSize(double from, double least, double step, const std::function<bool(double)>& fits) {
    for (double size = from; size > least; size -= step)
        if (fits(size)) return size;
    return least;
}

// The stop button keeps the form's 66-pixel width: its caption loses the
// start image and, in large fonts, a point or two, down to this size, until
// it fits the button less its frame.
inline constexpr int kStartButtonFrame = 8;
inline constexpr double kLeastButtonPoints = 6.0;
inline constexpr double kButtonStep = 0.5;

}  // namespace baselift::form_layout
