#pragma once
// FormMain's behaviour, whatever draws it: the window's events in, the
// controls' states and the boxes out, through FormMainView.
//
// At rest both boxes are empty after the window shows, the first direction
// is selected, and every control is enabled. Choosing a direction empties
// both boxes (so that a file chosen for one direction is never converted
// the other way). The open dialog's filter follows the direction selected
// when it opens. Start (or Enter) runs one ConversionJob on the source box
// and the direction; while its tables are copied the start button is the
// stop button ("Остановить") and the other three controls are disabled.
// Stopping, or closing the window, during a job asks first ("Прервать
// конвертацию?") and then stops at the next record; a window closed so
// closes once the job has ended. A file given on the command line, or one
// .bbp or .bbpn file dropped on the window, becomes the source with the
// direction its first bytes call for; a job in progress keeps its file.
//
// After a stop or a failure the caption and the progress bar are at rest
// again (the title, an empty bar). A job that cannot write its destination
// where it belongs (the folder refuses: no permission, a read-only or
// phone's mount) offers to choose another place and runs again there; a
// damaged desktop source is offered a repair (the damaged file kept as a
// backup) and converted again once repaired, unless the engine has asked
// its own repair question already: that answer stands (one question). A
// cancelled password question, in the job or in the repair, shows no error
// box. The players the job skipped
// are shown once, after the completion box, in one list dialog whose
// "Сохранить…" writes them as CSV; the values the new file could not hold
// as they are (a character its code page lacks) follow in a list of their
// own, also saved as CSV. The open dialog opens in the folder of
// the file last chosen with it, kept between runs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/FormMainView.h"
#include "app/common/PasswordWindow.h"
#include "app/common/RepairQuestion.h"
#include "job/ConversionJob.h"
#include "job/DesktopStore.h"
#include "job/MobileEditionStore.h"
#include "job/ValueChange.h"

namespace baselift {

class WindowJobUi;

class FormMainLogic {
public:
    FormMainLogic(FormMainView& view, MobileEditionStore& mobile, DesktopStore& desktop);
    ~FormMainLogic();

    // The check every job runs on its finished destination before the
    // completion box (the program sets the verification against the source).
    void SetDestinationCheck(ConversionJob::DestinationCheck check) { check_ = std::move(check); }
    // The password window the desktop store asks through: a job it was
    // cancelled in ends without an error box.
    void SetPasswordWindow(PasswordWindow* window) { passwordWindow_ = window; }
    // The engine's repair question the desktop store asks through: a job
    // in which it was declined offers no repair of its own and shows no
    // error box (the user has answered).
    void SetRepairQuestion(RepairQuestion* question) { repairQuestion_ = question; }

    // How the window repairs a damaged desktop source as baselift-cli repair
    // does (the program sets the engine's repair): the backup's path and,
    // when the repair lost data, what it lost ("" for nothing). What it
    // raises is shown as the repair's failure.
    struct RepairResult {
        std::string backup;
        std::string lost;
    };
    using SourceRepair = std::function<RepairResult(const std::string& path)>;
    void SetSourceRepair(SourceRepair repair) { repair_ = std::move(repair); }

    // The window's events.
    void Shown();
    void DirectionClicked();
    void ChooseFileClicked();
    void StartClicked();
    void EnterPressed();
    // The user closes the window: true when it may close now. During a job
    // it asks, and the window closes by itself once the job has ended.
    bool CloseRequested();
    // `path` as the source, with the direction its first bytes call for.
    // Before the window is shown it is kept until then.
    void OpenFile(const std::string& path);
    // The file a drop of these paths gives, or empty when it is refused
    // (also while a job runs).
    std::string AcceptedDrop(const std::vector<std::string>& paths) const;
    void Drop(const std::vector<std::string>& paths);

    // The open dialog's filter for the direction selected now, in the
    // form's "description|pattern" notation.
    std::string FilterText() const;
    // The open dialog's filters for the direction selected now.
    std::vector<FileFilter> FileFilters() const;
    // True while a conversion job runs.
    bool JobRunning() const { return jobRunning_; }
    // True once the user confirmed stopping the running job.
    bool StopRequested() const { return stopRequested_; }

    // Called by the job's view: the tables are being copied (true), or not.
    void SetCopying(bool copying);
    // Called by the job's view after the completion box: the skipped
    // players' list dialog, its "Сохранить…" proposing a CSV beside
    // `destination`.
    void ShowSkippedPlayers(const std::vector<SkippedPlayer>& players, const std::string& destination);
    // Called by the job's view after the skipped players: the values the
    // new file could not hold as they are, in one list dialog whose
    // "Сохранить…" writes them as CSV.
    void ShowValueChanges(const std::vector<ValueChange>& changes, const std::string& destination);

    // The setting that keeps the open dialog's folder.
    static constexpr const char* kFolderSetting = "LastFolder";

private:
    void EmptyBoxes();
    void RunJob();
    bool ConfirmStop();
    void ShowAtRest();
    bool PasswordCancelled() const;
    // The offers after a failure: true when the job is to run again (with
    // `destination` chosen elsewhere, or on the repaired source).
    bool OfferSaveElsewhere(ConversionDirection direction, const std::string& source, int osError,
                            std::string& destination);
    bool OfferRepair(const std::string& source, const std::string& failure);
    // A list dialog's "Сохранить…": the save dialog proposing `proposed`,
    // then `write` to the chosen path, its failure in an error box.
    void SaveList(const std::string& caption, const std::string& proposed, const std::string& listCaption,
                  const std::function<void(const std::string&)>& write);

    FormMainView& view_;
    MobileEditionStore& mobile_;
    DesktopStore& desktop_;
    std::unique_ptr<WindowJobUi> jobUi_;
    ConversionJob::DestinationCheck check_;
    PasswordWindow* passwordWindow_ = nullptr;
    RepairQuestion* repairQuestion_ = nullptr;
    SourceRepair repair_;
    bool shown_ = false;
    bool jobRunning_ = false;
    bool copying_ = false;
    bool stopRequested_ = false;
    bool closeWhenDone_ = false;
    std::string pendingOpen_;  // a file given before the window was shown
};

}  // namespace baselift
