#pragma once
// The numbers of the program's resources and of FormMain's controls. The
// resource script includes this file too, so it holds only #defines. The
// control numbers are also how the window test finds the controls.

// Icons: the program's, and the images of the two buttons.
#define IDI_BASELIFT 1
#define IDI_OPEN 2
#define IDI_START 3

// The database component's windows.
#define IDD_PASSWORD 100
#define IDC_PASSWORD_TOP 101
#define IDC_PASSWORD_LABEL 102
#define IDC_PASSWORD_EDIT 103
#define IDD_WAIT 110
#define IDC_WAIT_TEXT 111
#define IDC_WAIT_PROGRESS 112
#define IDC_WAIT_ABORT 113
#define IDC_WAIT_BACKGROUND 114

// The list dialog (the skipped players): a heading, the list, Сохранить… and Закрыть (IDCANCEL).
#define IDD_LIST 120
#define IDC_LIST_HEADING 121
#define IDC_LIST_VIEW 122
#define IDC_LIST_SAVE 123

// FormMain's controls.
#define IDC_GROUPBOX1 200
#define IDC_RADIOBUTTON1 201
#define IDC_RADIOBUTTON2 202
#define IDC_BITBTN1 203
#define IDC_EDIT1 204
#define IDC_BITBTN2 205
#define IDC_PROGRESSBAR1 206
#define IDC_LABEL1 207
#define IDC_EDIT2 208
