#pragma once
// What FormMainLogic asks of a drawing of the window: the controls' state,
// the modal boxes, the file dialog, the file manager and the event loop.
// A drawing (Qt on Linux, Win32 on Windows) implements it and forwards its
// controls' events to FormMainLogic; it decides nothing itself. Texts and
// paths are UTF-8.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/ConversionJob.h"

namespace baselift {

// What the progress bar shows: its range (0 to maximum), its value and
// the text drawn on it (hidden when `text` is empty).
struct ProgressShown {
    int maximum = 1;
    int value = 0;
    std::string text;
};

// One filter of the open dialog: the description (which names its
// pattern) and the pattern.
struct FileFilter {
    std::string text;
    std::string pattern;
};

enum class QuestionIcon { Information, Question };

class FormMainView {
public:
    virtual ~FormMainView() = default;

    // Edit1, Edit2, the two radio buttons and the window's caption.
    virtual std::string SourceText() const = 0;
    virtual void SetSourceText(const std::string& path) = 0;
    virtual void SetDestinationText(const std::string& path) = 0;
    virtual ConversionDirection SelectedDirection() const = 0;
    virtual void SelectDirection(ConversionDirection direction) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // BitBtn1 and both radio buttons.
    virtual void SetChoiceEnabled(bool enabled) = 0;
    // BitBtn2: its caption, and whether it carries the start image. It is
    // always enabled (it starts, or stops the running job).
    virtual void SetStartButton(const std::string& caption, bool withImage) = 0;
    virtual void ShowProgress(const ProgressShown& progress) = 0;
    // Handles the pending events once (repaints, clicks, keys).
    virtual void ProcessEvents() = 0;
    // Closes the window (the program ends with it).
    virtual void CloseWindow() = 0;

    // A yes/no box, "No" the default button: true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text, QuestionIcon icon) = 0;
    // An information box with one OK button.
    virtual void Information(const std::string& caption, const std::string& text) = 0;
    // A plain box, the program's title as caption, one OK button.
    virtual void Message(const std::string& text) = 0;
    // The report of a failed job: the error's own message.
    virtual void Error(const std::string& text) = 0;
    // The open dialog with these filters (the first selected), opened in
    // `folder` (empty: the system's choice); the chosen file's full path, or
    // nothing when cancelled.
    virtual std::optional<std::string> ChooseFile(const std::vector<FileFilter>& filters, const std::string& folder) = 0;
    // The save dialog: its caption, the file it proposes (a full path), its
    // filters; with `confirmReplace` it asks before a file is replaced (a
    // new destination is asked about by the job itself). The chosen path,
    // or nothing when cancelled.
    virtual std::optional<std::string> ChooseSaveFile(const std::string& caption, const std::string& proposed,
                                                      const std::vector<FileFilter>& filters,
                                                      bool confirmReplace) = 0;
    // The list dialog of the skipped players: `heading` above a table with
    // `columns` and `rows`, a "Сохранить…" button that calls `save` (the
    // dialog stays open) and a close button.
    virtual void ShowList(const std::string& caption, const std::string& heading, const std::vector<std::string>& columns,
                          const std::vector<std::vector<std::string>>& rows, const std::function<void()>& save) = 0;
    // A value kept between runs of the program (empty when none is), and
    // keeping one: QSettings on Linux, the user's registry key on Windows.
    virtual std::string StoredSetting(const std::string& key) const = 0;
    virtual void StoreSetting(const std::string& key, const std::string& value) = 0;
    // A file-manager window with the file selected.
    virtual void ShowInFileManager(const std::string& path) = 0;
};

}  // namespace baselift
