// baselift-window-test BASELIFT_EXE [--screenshots DIR]
//
// Works baselift.exe as a user would, from another process, by the window
// messages of its controls and of the boxes it opens, on files made here in
// a folder with a Cyrillic name:
//   1. at rest: the caption, the controls' texts and places, both boxes
//      empty, the first direction selected;
//   2. the second direction, the open dialog (its filters, a file typed
//      into it), Enter; the replace question answered Yes; the progress
//      text and the stop button while the games are copied; the completion
//      box with the check and the counts; the new desktop file in place of
//      the old one;
//   3. an encrypted desktop file given as the argument: its direction, the
//      password window (asked again for the check), the completion box
//      saying that the mobile copy is in clear;
//   4. closing the window during a conversion: the question (the window
//      meanwhile as it is during the copy: the phase, the progress text,
//      the stop button, the choice disabled), then the stop at the next
//      record, the message naming the partial file, and the program ending
//      by itself with the destination never made.
//   5. Stop pressed during a copy: the question, the stop message, and the
//      window at rest again (the title, an empty bar without its count);
//   6. 120 players the desktop refuses: one list dialog after the
//      completion box, its "Сохранить…" writing the CSV by the save dialog.
// With --screenshots, pictures of the window at rest and during the copy
// (window-at-rest.png, window-converting.png), of the replace question
// (window-replace-question.png), of the window after a stop
// (window-after-stop.png) and of the skipped players' list
// (window-skipped-players.png) go to DIR, and the copy is made long
// enough to be seen. Prints one line per check that fails and a
// closing count; exits 0 when every check passed.
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/common/FormLayout.h"
#include "app/windows/ResourceIds.h"
#include "job/JobTexts.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileTemplate.h"
#include "mobile/SqliteStatement.h"
#include "platform/FilePath.h"
#include "platform/WideText.h"
#include "tests/app/windows/WindowDriver.h"
#include "engine/components/NEVDatabaseDialogs.h"
#include "tests/system/EncryptedGameDatabase.h"

using namespace baselift;
using namespace baselift::window_test;
namespace fs = std::filesystem;

namespace {

int passed = 0, failed = 0;
const Program* running = nullptr;  // whose windows a failure lists

std::string U(const std::wstring& w) { return platform::Utf8OfWide(w); }

void Check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAILED: %s\n", what.c_str());
    if (running) std::printf("%s", U(running->DescribeWindows()).c_str());
    std::fflush(stdout);
}
std::wstring W(const std::string& s) { return platform::WideOf(s); }

void CheckText(HWND window, const std::string& expected, const std::string& what) {
    const std::string shown = U(TextOf(window));
    Check(shown == expected, what + ": \"" + shown + "\", expected \"" + expected + "\"");
}

// A mobile file with `games` games, 3 players, 2 events and 1 site.
void WriteMobile(const fs::path& path, int games) {
    const std::string file = platform::Utf8Path(path);
    schema::WriteEmptyMobileFile(file);
    MobileStore seed;
    seed.SetDatabasePath(file);
    seed.Open();
    ExecSql(seed.Connection(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                   std::to_string(games) +
                                   ") INSERT INTO BParty (nomer, W_name, Kom_name, Pos_mas) SELECT i, i % 3 + 1, 'Партия', randomblob(40) FROM n;"
                                   "INSERT INTO P_name VALUES (1, 'Иванов'), (2, 'Петров'), (3, 'Сидоров');"
                                   "INSERT INTO Event VALUES (1, 'Кубок'), (2, 'Турнир'); INSERT INTO Site VALUES (1, 'Москва');");
    seed.Close();
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The top-level dialog of the program that is not one of the given boxes
// (the open dialog, whose caption is the system's).
HWND WaitForOpenDialog(const Program& program) {
    HWND found = nullptr;
    WaitUntil([&] {
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            if (pid == program.Id() && IsWindowVisible(w) && std::wstring(cls) == L"#32770" &&
                GetDlgItem(w, cmb1)) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Every visible top-level window: class and caption.
std::wstring DescribeAllWindows() {
    std::wstring all;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w)) continue;
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        all += std::wstring(L"  [") + cls + L"] \"" + TextOf(w) + L"\"\n";
    }
    return all;
}

// A visible top-level window of another program than baselift.exe whose
// caption names the folder.
HWND FindFileManager(const Program& p, const fs::path& folder) {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != p.Id() && pid != GetCurrentProcessId() && IsWindowVisible(w) &&
            TextOf(w).find(folder.filename().wstring()) != std::wstring::npos)
            return w;
    }
    return nullptr;
}

// The stop question answered Yes: the message of the stopped job, once it
// shows (checked; null when it does not).
HWND WaitForStopMessage(const Program& p, HWND question) {
    HWND stopped = nullptr;
    WaitUntil([&] {
        stopped = p.WaitForBox(L"Baselift", 0);
        return stopped && stopped != question && U(BoxMessage(stopped)).rfind("Конвертация прервана.", 0) == 0;
    });
    Check(stopped != nullptr, "the stop message");
    return stopped;
}

void AtRest(Program& p) {
    CheckText(p.Window(), "Baselift", "caption at rest");
    CheckText(p.Control(IDC_RADIOBUTTON1), "Varen 7 (Windows)  -> Varen 7 (Android)", "RadioButton1");
    CheckText(p.Control(IDC_RADIOBUTTON2), "Varen 7 (Android)  -> Varen 7 (Windows)", "RadioButton2");
    CheckText(p.Control(IDC_BITBTN1), "Выбрать файл базы для конвертации", "BitBtn1");
    CheckText(p.Control(IDC_BITBTN2), "Начать", "BitBtn2");
    CheckText(p.Control(IDC_LABEL1), "Новый файл", "Label1");
    CheckText(p.Control(IDC_EDIT1), "", "Edit1 at rest");
    CheckText(p.Control(IDC_EDIT2), "", "Edit2 at rest");
    Check(SendMessageW(p.Control(IDC_RADIOBUTTON1), BM_GETCHECK, 0, 0) == BST_CHECKED, "RadioButton1 selected");
    Check((GetWindowLongW(p.Control(IDC_EDIT1), GWL_STYLE) & ES_READONLY) != 0, "Edit1 read-only");
    Check((GetWindowLongW(p.Window(), GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0,
          "no minimise, maximise or sizing");
    // Places at 96 dots per inch, as wine runs.
    RECT client{};
    GetClientRect(p.Window(), &client);
    Check(client.right == form_layout::kClientWidth && client.bottom == form_layout::kClientHeight,
          "client area " + std::to_string(client.right) + " x " + std::to_string(client.bottom));
    struct Place {
        int id;
        form_layout::Rect rect;
        const char* name;
    } places[] = {{IDC_GROUPBOX1, form_layout::kGroupBox1, "GroupBox1"},
                  {IDC_RADIOBUTTON1, form_layout::kRadioButton1, "RadioButton1"},
                  {IDC_RADIOBUTTON2, form_layout::kRadioButton2, "RadioButton2"},
                  {IDC_BITBTN1, form_layout::kBitBtn1, "BitBtn1"},
                  {IDC_EDIT1, form_layout::kEdit1, "Edit1"},
                  {IDC_BITBTN2, form_layout::kBitBtn2, "BitBtn2"},
                  {IDC_PROGRESSBAR1, form_layout::kProgressBar1, "ProgressBar1"},
                  {IDC_LABEL1, form_layout::kLabel1, "Label1"},
                  {IDC_EDIT2, form_layout::kEdit2, "Edit2"}};
    for (const Place& place : places) {
        RECT r{};
        GetWindowRect(p.Control(place.id), &r);
        MapWindowPoints(nullptr, p.Window(), reinterpret_cast<POINT*>(&r), 2);
        Check(r.left == place.rect.left && r.top == place.rect.top && r.right - r.left == place.rect.width &&
                  r.bottom - r.top == place.rect.height,
              std::string(place.name) + " in its place");
    }
}

// Scenario 2: to the desktop edition through the open dialog and Enter,
// replacing an older file.
void ThroughTheDialog(const std::wstring& exe, const fs::path& folder, int games, const fs::path& screenshots) {
    const fs::path source = folder / u8"игры.bbpn", destination = folder / u8"игры.bbp";
    WriteMobile(source, games);
    { std::ofstream(destination, std::ios::binary) << "the old file"; }

    Program p(exe, L"");
    running = &p;
    AtRest(p);
    if (!screenshots.empty()) SaveScreenshot(p.Window(), 12, (screenshots / "window-at-rest.png").wstring());

    SendMessageW(p.Control(IDC_RADIOBUTTON2), BM_CLICK, 0, 0);
    Check(SendMessageW(p.Control(IDC_RADIOBUTTON2), BM_GETCHECK, 0, 0) == BST_CHECKED, "RadioButton2 selected");
    Press(p.Window(), IDC_BITBTN1);
    HWND dialog = WaitForOpenDialog(p);
    Check(dialog != nullptr, "the open dialog shows");
    if (!dialog) return;
    HWND types = GetDlgItem(dialog, cmb1);
    auto item = [&](int i) {
        std::wstring text(size_t(SendMessageW(types, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(size_t(SendMessageW(types, CB_GETLBTEXT, i, LPARAM(text.data()))));
        return U(text);
    };
    Check(item(0) == "База партий Varen7 ABDROID (*.bbpn)", "the dialog's first filter: " + item(0));
    Check(item(1) == "Все файлы (*)", "the dialog's second filter: " + item(1));
    HWND name = GetDlgItem(dialog, cmb13) ? GetDlgItem(dialog, cmb13) : GetDlgItem(dialog, edt1);
    SendMessageW(name, WM_SETTEXT, 0, LPARAM(source.wstring().c_str()));
    Press(dialog, IDOK);
    Check(WaitUntil([&] { return TextOf(p.Control(IDC_EDIT1)) == source.wstring(); }), "the chosen file in Edit1");
    // Its folder kept for the next run, under the user's registry key.
    wchar_t kept[MAX_PATH] = {};
    DWORD keptBytes = sizeof kept;
    RegGetValueW(HKEY_CURRENT_USER, L"Software\\Baselift", L"LastFolder", RRF_RT_REG_SZ, nullptr, kept, &keptBytes);
    Check(fs::path(kept) == folder, "the dialog's folder kept in the registry: " + U(kept));

    PostMessageW(p.Control(IDC_EDIT1), WM_KEYDOWN, VK_RETURN, 0);  // Enter starts
    HWND replace = p.WaitForBox(W("Запрос на замену данных в файле"));
    Check(replace != nullptr, "the replace question");
    if (!replace) return;
    Check(U(BoxMessage(replace)) == "Файл \"" + platform::Utf8Path(destination) +
                                        "\" существует. \n\rХотите очистить его и поместить туда данные?",
          "the replace question's text: " + U(BoxMessage(replace)));
    if (!screenshots.empty()) SaveScreenshot(replace, 12, (screenshots / "window-replace-question.png").wstring());
    Press(replace, IDYES);

    // The copy: the phase and count on the bar, Start turned into Stop.
    // For a picture, a third of the games in: the bar and its text well on.
    const LRESULT shown = screenshots.empty() ? 1 : games / 3;
    bool seen = WaitUntil([&] {
        return U(TextOf(p.Window())) == "Baselift - копируем базу партий" &&
               SendMessageW(p.Control(IDC_PROGRESSBAR1), PBM_GETPOS, 0, 0) >= shown;
    });
    if (seen && !screenshots.empty()) {
        SaveScreenshot(p.Window(), 12, (screenshots / "window-converting.png").wstring());
        const std::string bar = U(TextOf(p.Control(IDC_PROGRESSBAR1)));
        Check(bar.rfind("копируем базу партий: ", 0) == 0 && bar.find(" из " + std::to_string(games) + " (") != std::string::npos,
              "the progress text: " + bar);
        CheckText(p.Control(IDC_BITBTN2), "Остановить", "the stop button");
        Check(!IsWindowEnabled(p.Control(IDC_BITBTN1)) && !IsWindowEnabled(p.Control(IDC_RADIOBUTTON1)),
              "the choice disabled during the copy");
    }

    HWND done = p.WaitForBox(W("Сообщение"), 120000);
    Check(done != nullptr, "the completion box");
    if (!done) return;
    Check(U(BoxMessage(done)) == "Конвертация закончена.\nПроверено: все записи совпадают.\nСкопировано: партий " +
                                     std::to_string(games) + ", игроков 3, турниров 2, мест 1.",
          "the completion text: " + U(BoxMessage(done)));
    Press(done, IDOK);
    // The file manager shows the new file's folder: a window of another
    // program, ended here so that the wine session can end.
    HWND manager = nullptr;
    const bool managerShown = WaitUntil([&] { return (manager = FindFileManager(p, folder)) != nullptr; });
    if (!managerShown && !screenshots.empty())
        SaveScreenshot(GetDesktopWindow(), 0, (screenshots / "no-file-manager.png").wstring());
    Check(managerShown, "a file-manager window on the folder; the windows now:\n" + U(DescribeAllWindows()));
    if (manager) {
        DWORD pid = 0;
        GetWindowThreadProcessId(manager, &pid);
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    Check(WaitUntil([&] { return U(TextOf(p.Window())) == "Baselift"; }), "the caption back at rest");
    CheckText(p.Control(IDC_BITBTN2), "Начать", "Start again");
    CheckText(p.Control(IDC_EDIT2), platform::Utf8Path(destination), "Edit2 names the new file");
    Check(IsWindowEnabled(p.Control(IDC_BITBTN1)) != 0, "the choice enabled again");
    const std::string made = ReadAll(destination);
    Check(made.find("NEV0RATEDATABASE") != std::string::npos, "a desktop file in place of the old one");
    Check(!fs::exists(folder / u8"игры.bbp.partial"), "no partial file left");
    PostMessageW(p.Window(), WM_CLOSE, 0, 0);
    DWORD code = 1;
    Check(p.WaitForExit(20000, &code) && code == 0, "the program ends when closed");
}

// Scenario 3: an encrypted desktop file given on the command line.
void EncryptedArgument(const std::wstring& exe, const fs::path& folder) {
    const fs::path source = folder / u8"шифр.bbp";
    testing_support::WriteEncryptedGameDatabase(platform::Utf8Path(source), "secret");
    Program p(exe, L"\"" + source.wstring() + L"\"");
    running = &p;
    CheckText(p.Control(IDC_EDIT1), platform::Utf8Path(source), "the argument in Edit1");
    Check(SendMessageW(p.Control(IDC_RADIOBUTTON1), BM_GETCHECK, 0, 0) == BST_CHECKED, "a desktop file goes to mobile");
    Press(p.Window(), IDC_BITBTN2);
    // The job's open (a wrong password first, then the right one), then the check's.
    const std::string question = "Пароль базы \"" + platform::Utf8Path(source) + "\":";
    const struct {
        const wchar_t* typed;
        std::string top;
    } asks[] = {{L"wrong", question}, {L"secret", "Неверный пароль.\r\n" + question}, {L"secret", question}};
    for (const auto& ask : asks) {
        HWND password = p.WaitForBox(W(texts::kPasswordCaption));
        Check(password != nullptr, "the password window, to type " + U(ask.typed));
        if (!password) return;
        CheckText(GetDlgItem(password, IDC_PASSWORD_TOP), ask.top, "the question naming the file");
        CheckText(GetDlgItem(password, IDC_PASSWORD_LABEL), "Пароль:", "the password label");
        CheckText(GetDlgItem(password, IDCANCEL), "Отмена", "the cancel button");
        HWND edit = GetDlgItem(password, IDC_PASSWORD_EDIT);
        Check((GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD) != 0 &&
                  SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0) == L'*',
              "the password shown as *");
        SendMessageW(edit, WM_SETTEXT, 0, LPARAM(ask.typed));
        Press(password, IDOK);
        WaitUntil([&] { return !IsWindow(password); });
    }
    HWND done = p.WaitForBox(W("Сообщение"), 60000);
    Check(done != nullptr, "the completion box of the encrypted file");
    if (!done) return;
    const std::string clear = "\"" + platform::Utf8Path(folder / u8"шифр.bbpn") + "\" не зашифрован";
    Check(U(BoxMessage(done)).rfind("Конвертация закончена.\nПроверено: все записи совпадают.\nСкопировано: партий 0,", 0) == 0 &&
              U(BoxMessage(done)).find(clear) != std::string::npos,
          "the completion text, saying the copy is in clear: " + U(BoxMessage(done)));
    Press(done, IDOK);
    Check(ReadAll(folder / u8"шифр.bbpn").rfind(std::string("SQLite format 3\0", 16), 0) == 0, "a mobile file made");
    PostMessageW(p.Window(), WM_CLOSE, 0, 0);
    DWORD code = 1;
    Check(p.WaitForExit(20000, &code) && code == 0, "the program ends when closed");
}

// Scenario 4: the window closed while a conversion runs.
void CloseDuringTheCopy(const std::wstring& exe, const fs::path& folder) {
    const fs::path source = folder / u8"долго.bbpn", destination = folder / u8"долго.bbp";
    WriteMobile(source, 400);
    Program p(exe, L"\"" + source.wstring() + L"\"");
    running = &p;
    Check(SendMessageW(p.Control(IDC_RADIOBUTTON2), BM_GETCHECK, 0, 0) == BST_CHECKED, "a mobile file goes to desktop");
    // Start, then close at once: the close arrives with the job's first
    // round of events.
    Press(p.Window(), IDC_BITBTN2);
    PostMessageW(p.Window(), WM_CLOSE, 0, 0);
    HWND question = p.WaitForBox(L"Baselift");
    Check(question != nullptr && U(BoxMessage(question)) == "Прервать конвертацию?", "the stop question");
    if (!question) return;
    // The job waits at its first record while the question is open: the
    // window as it is during the copy.
    CheckText(p.Window(), "Baselift - копируем базу партий", "the caption of the games phase");
    CheckText(p.Control(IDC_BITBTN2), "Остановить", "the stop button");
    Check(!IsWindowEnabled(p.Control(IDC_BITBTN1)) && !IsWindowEnabled(p.Control(IDC_RADIOBUTTON1)) &&
              !IsWindowEnabled(p.Control(IDC_RADIOBUTTON2)),
          "the choice disabled during the copy");
    Check(U(TextOf(p.Control(IDC_PROGRESSBAR1))).rfind("копируем базу партий: ", 0) == 0 &&
              U(TextOf(p.Control(IDC_PROGRESSBAR1))).find(" из 400 (") != std::string::npos,
          "the progress text: " + U(TextOf(p.Control(IDC_PROGRESSBAR1))));
    Press(question, IDYES);
    HWND stopped = WaitForStopMessage(p, question);
    if (!stopped) return;
    Check(U(BoxMessage(stopped)).find(platform::Utf8Path(destination) + ".partial") != std::string::npos,
          "the stop message names the partial file: " + U(BoxMessage(stopped)));
    Press(stopped, IDOK);
    DWORD code = 1;
    Check(p.WaitForExit(20000, &code) && code == 0, "the window closes once the job has stopped");
    Check(!fs::exists(destination), "no destination made");
}

// The file manager a completed job opens: a window of another program,
// ended so that the wine session can end.
void EndFileManager(const Program& p, const fs::path& folder) {
    HWND manager = nullptr;
    WaitUntil([&] { return (manager = FindFileManager(p, folder)) != nullptr; });
    if (!manager) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(manager, &pid);
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// Scenario 5: Stop pressed during the copy leaves the window at rest (the
// title, an empty bar without its count) once the stop message is closed.
void StopLeavesTheWindowAtRest(const std::wstring& exe, const fs::path& folder, const fs::path& screenshots) {
    const fs::path source = folder / u8"стоп.bbpn";
    WriteMobile(source, 3000);
    Program p(exe, L"\"" + source.wstring() + L"\"");
    running = &p;
    Press(p.Window(), IDC_BITBTN2);
    Check(WaitUntil([&] {
              return U(TextOf(p.Control(IDC_BITBTN2))) == "Остановить" &&
                     SendMessageW(p.Control(IDC_PROGRESSBAR1), PBM_GETPOS, 0, 0) > 0;
          }),
          "the copy under way");
    Press(p.Window(), IDC_BITBTN2);
    HWND question = p.WaitForBox(L"Baselift");
    Check(question != nullptr && U(BoxMessage(question)) == "Прервать конвертацию?", "the stop question");
    if (!question) return;
    Press(question, IDYES);
    HWND stopped = WaitForStopMessage(p, question);
    if (!stopped) return;
    Press(stopped, IDOK);
    Check(WaitUntil([&] { return !IsWindow(stopped); }), "the stop message closed");
    CheckText(p.Window(), "Baselift", "the caption at rest after the stop");
    CheckText(p.Control(IDC_PROGRESSBAR1), "", "no count on the bar after the stop");
    Check(SendMessageW(p.Control(IDC_PROGRESSBAR1), PBM_GETPOS, 0, 0) == 0, "the bar empty after the stop");
    CheckText(p.Control(IDC_BITBTN2), "Начать", "Start again after the stop");
    if (!screenshots.empty()) SaveScreenshot(p.Window(), 12, (screenshots / "window-after-stop.png").wstring());
    PostMessageW(p.Window(), WM_CLOSE, 0, 0);
    DWORD code = 1;
    Check(p.WaitForExit(20000, &code) && code == 0, "the program ends when closed");
}

// Scenario 6: players the desktop refuses make one list dialog after the
// completion box; its "Сохранить…" writes the CSV through the save dialog.
void SkippedPlayersList(const std::wstring& exe, const fs::path& folder, const fs::path& screenshots) {
    const fs::path source = folder / u8"двойники.bbpn", csv = folder / u8"двойники.csv";
    WriteMobile(source, 5);
    {
        MobileStore seed;
        seed.SetDatabasePath(platform::Utf8Path(source));
        seed.Open();
        ExecSql(seed.Connection(), "DROP INDEX IndexCodeN; DROP INDEX IndexNameN;"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)"
                                   " INSERT INTO P_name SELECT 1, 'Двойник ' || i FROM n;"
                                   "UPDATE BParty SET Kom_name = 'ход 😀' WHERE nomer IN (2, 4);");
        seed.Close();
    }
    Program p(exe, L"\"" + source.wstring() + L"\"");
    running = &p;
    Press(p.Window(), IDC_BITBTN2);
    HWND done = p.WaitForBox(W("Сообщение"), 60000);
    Check(done != nullptr, "the completion box");
    if (!done) return;
    Check(U(BoxMessage(done)).find("партий 5 (изменено: 2), игроков 3 (пропущено 120)") != std::string::npos,
          "the completion box counts the skipped and the changed: " + U(BoxMessage(done)));
    Press(done, IDOK);
    HWND list = p.WaitForBox(W("Пропущенные игроки"));
    Check(list != nullptr, "one list dialog after the completion box");
    if (!list) return;
    CheckText(GetDlgItem(list, IDC_LIST_HEADING),
              "Пропущено игроков: 120 (таблица игроков настольной версии их не принимает):", "the list's heading");
    HWND view = GetDlgItem(list, IDC_LIST_VIEW);
    Check(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0) == 120, "120 rows in the list");
    CheckText(GetDlgItem(list, IDC_LIST_SAVE), "Сохранить…", "the save button");
    if (!screenshots.empty()) SaveScreenshot(list, 12, (screenshots / "window-skipped-players.png").wstring());
    Press(list, IDC_LIST_SAVE);
    HWND save = p.WaitForBox(W("Сохранить список пропущенных игроков"));
    Check(save != nullptr, "the save dialog");
    if (!save) return;
    HWND name = GetDlgItem(save, cmb13) ? GetDlgItem(save, cmb13) : GetDlgItem(save, edt1);
    SendMessageW(name, WM_SETTEXT, 0, LPARAM(csv.wstring().c_str()));
    Press(save, IDOK);
    HWND saved = nullptr;
    WaitUntil([&] {
        saved = p.WaitForBox(W("Пропущенные игроки"), 0);
        return saved && saved != list;
    });
    Check(saved != nullptr && U(BoxMessage(saved)) == "Список сохранён в \"" + platform::Utf8Path(csv) + "\".",
          "the list saved: " + (saved ? U(BoxMessage(saved)) : std::string()));
    if (saved) Press(saved, IDOK);
    const std::string written = ReadAll(csv);
    Check(written.rfind("\xEF\xBB\xBFкод,имя,причина,код совпадающего игрока,имя совпадающего игрока\r\n"
                        "1,Двойник 1,повторный код,1,Иванов\r\n",
                        0) == 0 &&
              std::count(written.begin(), written.end(), '\n') == 121,
          "the CSV's records");
    WaitUntil([&] { return saved == nullptr || !IsWindow(saved); });
    Press(list, IDCANCEL);
    Check(WaitUntil([&] { return !IsWindow(list); }), "the list dialog closes");
    // The values the code page could not hold follow, in a list of their own.
    HWND changed = p.WaitForBox(W("Изменённые значения"));
    Check(changed != nullptr, "the changed values' list after the skipped players'");
    if (!changed) return;
    CheckText(GetDlgItem(changed, IDC_LIST_HEADING),
              "Изменено значений: 2. Новый файл не может хранить их как есть; они записаны так, как он может:",
              "the changed list's heading");
    Check(SendMessageW(GetDlgItem(changed, IDC_LIST_VIEW), LVM_GETITEMCOUNT, 0, 0) == 2, "2 rows in the changed list");
    CheckText(GetDlgItem(changed, IDC_LIST_SAVE), "Сохранить…", "the changed list's save button");
    if (!screenshots.empty()) SaveScreenshot(changed, 12, (screenshots / "window-changed-values.png").wstring());
    Press(changed, IDCANCEL);
    Check(WaitUntil([&] { return !IsWindow(changed); }), "the changed list closes");
    EndFileManager(p, folder);
    PostMessageW(p.Window(), WM_CLOSE, 0, 0);
    DWORD code = 1;
    Check(p.WaitForExit(20000, &code) && code == 0, "the program ends when closed");
}

// Scenario 7: a desktop file whose last commit was cut short. The engine
// asks its own repair question; a No is the only question (no offer of the
// window's own after it, no error box), a Yes repairs and converts.
void EnginesRepairQuestionIsTheOnlyOne(const std::wstring& exe, const fs::path& folder) {
    const fs::path source = folder / u8"прерванная.bbp";
    {
        TNEVTablesDatabaseData data(platform::Utf8Path(source));
        data.CreateDatabase();
        TNEVDatabaseSession session;
        data.ConnectSession(session);
        NEVCreateDesktopSchemaTables(data, session);
        data.DisconnectSession(session);
    }
    std::string damaged = ReadAll(source);
    damaged[42] = 1;  // the crash marker of a commit cut short
    std::ofstream(source, std::ios::binary | std::ios::trunc).write(damaged.data(), std::streamsize(damaged.size()));
    Program p(exe, L"\"" + source.wstring() + L"\"");
    running = &p;
    const auto engineQuestion = [&]() -> HWND {
        HWND box = p.WaitForBox(L"Baselift");
        Check(box != nullptr && U(BoxMessage(box)) == nev_dialog_texts::kRepairQuestion,
              "the engine's repair question: " + (box ? U(BoxMessage(box)) : std::string()));
        return box;
    };
    Press(p.Window(), IDC_BITBTN2);
    HWND question = engineQuestion();
    if (!question) return;
    Press(question, IDNO);
    WaitUntil([&] { return !IsWindow(question); });
    // Nothing more: neither the window's offer nor an error box.
    Check(p.WaitForBox(W("Восстановить файл"), 1500) == nullptr && p.WaitForBox(L"Baselift", 0) == nullptr,
          "no second question and no error box after No:\n" + U(p.DescribeWindows()));
    Check(ReadAll(source) == damaged, "the source left as it was after No");

    Press(p.Window(), IDC_BITBTN2);
    question = engineQuestion();
    if (!question) return;
    Press(question, IDYES);
    // The engine's repair log, then the completion box.
    HWND done = nullptr;
    WaitUntil([&] {
        if (HWND log = p.WaitForBox(L"Baselift", 0); log && log != question && IsWindow(log)) Press(log, IDOK);
        return (done = p.WaitForBox(W("Сообщение"), 0)) != nullptr;
    }, 60000);
    Check(done != nullptr && U(BoxMessage(done)).rfind("Конвертация закончена.", 0) == 0,
          "converted after Yes:\n" + U(p.DescribeWindows()));
    Check(p.WaitForBox(W("Восстановить файл"), 0) == nullptr, "no offer of the window's own after Yes");
    if (done) Press(done, IDOK);
    Check(WaitUntil([&] { return fs::exists(folder / u8"прерванная.bbpn"); }), "the mobile file made");
    PostMessageW(p.Window(), WM_CLOSE, 0, 0);
    DWORD code = 1;
    Check(p.WaitForExit(20000, &code) && code == 0, "the program ends when closed");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && !(argc == 4 && std::wstring(argv[2]) == L"--screenshots")) {
        std::fprintf(stderr, "usage: baselift-window-test BASELIFT_EXE [--screenshots DIR]\n");
        return 2;
    }
    const std::wstring exe = argv[1];
    const fs::path screenshots = argc == 4 ? fs::path(argv[3]) : fs::path();
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const fs::path folder = fs::path(temp) / (L"baselift-window-test-" + std::to_wstring(GetCurrentProcessId())) / u8"Партии";
    fs::create_directories(folder);

    const auto timed = [](const char* name, const std::function<void()>& scenario) {
        const DWORD start = GetTickCount();
        scenario();
        running = nullptr;
        std::printf("%s: %.1f s\n", name, (GetTickCount() - start) / 1000.0);
        std::fflush(stdout);
    };
    timed("through the dialog", [&] { ThroughTheDialog(exe, folder, screenshots.empty() ? 30 : 3000, screenshots); });
    if (screenshots.empty()) {
        timed("encrypted argument", [&] { EncryptedArgument(exe, folder); });
        timed("close during the copy", [&] { CloseDuringTheCopy(exe, folder); });
    }
    timed("stop leaves the window at rest", [&] { StopLeavesTheWindowAtRest(exe, folder, screenshots); });
    timed("skipped players' list", [&] { SkippedPlayersList(exe, folder, screenshots); });
    if (screenshots.empty()) timed("the engine's repair question", [&] { EnginesRepairQuestionIsTheOnlyOne(exe, folder); });
    std::error_code ec;
    fs::remove_all(folder.parent_path(), ec);
    std::printf("window test: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
