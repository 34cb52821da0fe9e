/*
 * Decides what the window does, while a FormMainView shows it and a ConversionJob converts.
 * Starting leads to RunJob, and clicks, drops and close requests that arrive before it returns are
 * sorted by shared flags: jobRunning_ spans the whole job, copying_ only its copying stage, and
 * stopRequested_ and closeWhenDone_ hold what the user has confirmed. A failed job may lead to an
 * offer of another destination or of a repair, and then to another attempt. Lists of skipped
 * players and changed values are shown from here too and saved as CSV on request.
 */
#include "app/common/FormMainLogic.h"

#include <exception>
#include <utility>

#include "app/common/JobDisplay.h"
#include "app/common/SourceFile.h"
#include "app/common/WindowJobUi.h"
#include "app/common/WindowTexts.h"
#include "job/JobTexts.h"
#include "job/ListFile.h"
#include "job/SkippedPlayerTexts.h"
#include "platform/ErrorKind.h"
#include "platform/FilePath.h"
#include "platform/OsError.h"
#include "platform/SystemErrorText.h"

namespace baselift {

namespace t = window_texts;

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string FolderOf(const std::string& path) { return platform::Utf8Path(platform::FsPath(path).parent_path()); }

std::string FileNameOf(const std::string& path) { return platform::Utf8Path(platform::FsPath(path).filename()); }

// "games - пропущенные игроки.csv" beside the new file "games.bbpn".
std::string ListFileBeside(const std::string& destination, const char* suffix) {
    // Only the last extension goes: "games.old.bbpn" gives "games.old" and the suffix.
    return platform::Utf8Path(platform::FsPath(destination).replace_extension()) + suffix;
}

// Without a stored folder the bare name is proposed.
std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : platform::Utf8Path(platform::FsPath(folder) / platform::FsPath(name));
}

// The filters of a file of the edition the job writes.
std::vector<FileFilter> DestinationFilters(ConversionDirection direction) {
    // The reverse of FileFilters, which offers files of the edition the job reads.
    return {direction == ConversionDirection::WindowsToAndroid
                ? FileFilter{t::kMobileFilesText, t::kMobileFilesPattern}
                : FileFilter{t::kDesktopFilesText, t::kDesktopFilesPattern},
            {t::kAllFilesText, t::kAllFilesPattern}};
}

}  // namespace

FormMainLogic::FormMainLogic(FormMainView& view, MobileEditionStore& mobile, DesktopStore& desktop)
    : view_(view), mobile_(mobile), desktop_(desktop), jobUi_(std::make_unique<WindowJobUi>(view, *this)) {}

// Deleting jobUi_ needs WindowJobUi as a complete type, which it is here.
FormMainLogic::~FormMainLogic() = default;

void FormMainLogic::Shown() {
    // Set before OpenFile is called, which would otherwise only put the path aside again. The
    // exchange empties pendingOpen_, so a later showing does not open the same file once more.
    shown_ = true;
    EmptyBoxes();
    if (!pendingOpen_.empty()) OpenFile(std::exchange(pendingOpen_, std::string()));
}

// A job that has not begun its copy yet (a question or the password window
// is open) keeps the boxes and opens no dialog.
void FormMainLogic::DirectionClicked() {
    if (!jobRunning_) EmptyBoxes();
}

void FormMainLogic::EmptyBoxes() {
    view_.SetSourceText("");
    view_.SetDestinationText("");
}

// The first filter follows the direction selected now: desktop files for WindowsToAndroid, since
// they are the source there. FilterText relies on that filter coming first.
std::vector<FileFilter> FormMainLogic::FileFilters() const {
    const bool desktop = view_.SelectedDirection() == ConversionDirection::WindowsToAndroid;
    return {desktop ? FileFilter{t::kDesktopFilesText, t::kDesktopFilesPattern}
                    : FileFilter{t::kMobileFilesText, t::kMobileFilesPattern},
            {t::kAllFilesText, t::kAllFilesPattern}};
}

std::string FormMainLogic::FilterText() const {
    const FileFilter first = FileFilters().front();
    return first.text + "|" + first.pattern;
}

void FormMainLogic::ChooseFileClicked() {
    if (jobRunning_) return;
    const std::optional<std::string> chosen = view_.ChooseFile(FileFilters(), view_.StoredSetting(kFolderSetting));
    // A cancelled dialog leaves the source box and the stored folder as they were.
    if (!chosen) return;
    view_.SetSourceText(*chosen);
    // The next choice starts in this folder, and OfferSaveElsewhere proposes its new file there.
    view_.StoreSetting(kFolderSetting, FolderOf(*chosen));
}

void FormMainLogic::OpenFile(const std::string& path) {
    if (jobRunning_) return;
    if (!shown_) {
        pendingOpen_ = path;  // showing the window empties the boxes first
        return;
    }
    const std::string absolute = AbsolutePath(path);
    view_.SelectDirection(DirectionForSource(absolute));
    view_.SetSourceText(absolute);
    // The box may still name the file of an earlier job.
    view_.SetDestinationText("");
}

// An empty result refuses the drop. Drop asks here as well, so files let go over the window during
// a job are ignored.
std::string FormMainLogic::AcceptedDrop(const std::vector<std::string>& paths) const {
    return jobRunning_ ? std::string() : DroppedDatabaseFile(paths);
}

void FormMainLogic::Drop(const std::vector<std::string>& paths) {
    const std::string path = AcceptedDrop(paths);
    if (!path.empty()) OpenFile(path);
}

void FormMainLogic::StartClicked() {
    // During the copy the same button stops the job. Such a click arrives while the RunJob of an
    // earlier click has not returned yet.
    if (copying_) {
        ConfirmStop();
        return;
    }
    // Before the copy (the replace question is open) there is nothing to
    // stop yet, and a second job must not start.
    if (jobRunning_) return;
    RunJob();
    // CloseRequested turned the close down while the job ran. By now jobRunning_ is false, so the
    // same request gets through.
    if (closeWhenDone_) view_.CloseWindow();
}

void FormMainLogic::EnterPressed() {
    // Enter starts a job but never stops one: without this test it would bring up the stop
    // question during the copy.
    if (!jobRunning_) StartClicked();
}

bool FormMainLogic::CloseRequested() {
    if (!jobRunning_) return true;
    // The job runs inside the window's event processing: the window closes
    // once the job has stopped and handled its partial result.
    if (ConfirmStop()) closeWhenDone_ = true;
    // Refused even after a Yes, because RunJob has not returned yet; StartClicked closes the
    // window once it has.
    return false;
}

bool FormMainLogic::ConfirmStop() {
    // A confirmed stop is not asked about twice, so closing the window after pressing stop needs
    // no second answer. A No leaves the flag false, and the next click asks again.
    if (stopRequested_) return true;
    stopRequested_ = view_.AskYesNo(texts::kAppTitle, t::kStopQuestion, QuestionIcon::Question);
    return stopRequested_;
}

void FormMainLogic::SetCopying(bool copying) {
    // Changes together with the button's caption, so that a click in StartClicked does what the
    // button says.
    copying_ = copying;
    view_.SetChoiceEnabled(!copying);
    view_.SetStartButton(copying ? t::kStop : t::kStart, !copying);
}

// False when there is no password window, so the failure is then reported like any other.
bool FormMainLogic::PasswordCancelled() const { return passwordWindow_ && passwordWindow_->Cancelled(); }

// RunJob calls this only after an attempt that did not complete; what a completed job left on
// display stays.
void FormMainLogic::ShowAtRest() {
    view_.SetCaption(texts::kAppTitle);
    view_.ShowProgress(PresentProgress("", 0, 0));
}

void FormMainLogic::RunJob() {
    // Read once, before the loop, so that a further attempt converts the same file in the same
    // direction.
    const ConversionDirection direction = view_.SelectedDirection();
    const std::string source = view_.SourceText();
    std::string destination;  // empty: where the job puts it, beside the source
    // The first attempt always runs; another follows only when one of the offers below returns
    // true. As `again` is cleared at the top, the `continue` further down ends the loop.
    for (bool again = true; again;) {
        again = false;
        jobRunning_ = true;
        // Each attempt starts with no answers from the one before: an old stop request would end
        // it early, and an old cancelled password or declined repair would silence its error.
        stopRequested_ = false;
        jobUi_->BeginJob();
        if (passwordWindow_) passwordWindow_->Forget();
        if (repairQuestion_) repairQuestion_->Forget();
        ConversionJob job(mobile_, desktop_, *jobUi_);
        job.SetDestinationCheck(check_);
        // This value stands when Run throws, so a failed job puts the window back at rest as well.
        ConversionJob::Outcome outcome = ConversionJob::Outcome::NothingToDo;
        std::string failure;
        platform::ErrorKind kind = platform::ErrorKind::Failure;
        int osError = 0;
        try {
            outcome = destination.empty() ? job.Run(direction, source) : job.Run(direction, source, destination);
        } catch (const std::exception& e) {
            // A cancelled password question, or the engine's repair question
            // answered No, ended the job: the user's choice.
            if (!PasswordCancelled() && !(repairQuestion_ && repairQuestion_->Declined())) failure = e.what();
            kind = platform::KindOf(e);
            osError = platform::OSErrorOf(e);
        }
        // The job is over before its error is shown: a close meanwhile closes
        // without asking to stop what has already ended.
        jobRunning_ = false;
        if (outcome != ConversionJob::Outcome::Completed) ShowAtRest();
        // The message is empty after a run without an exception and after the user's own refusals.
        // When the window is about to close, an error is dropped too, and nothing further is
        // offered.
        if (failure.empty() || closeWhenDone_) continue;
        // A refused write leads to the offer only once the job had begun its destination;
        // otherwise choosing another place for the new file need not help. Repair is offered for a
        // damaged desktop source, and only if a repair function has been set. Everything else is
        // simply shown.
        if (job.DestinationStarted() && platform::IsWriteRefusedError(osError))
            again = OfferSaveElsewhere(direction, source, osError, destination);
        else if (direction == ConversionDirection::WindowsToAndroid && kind == platform::ErrorKind::Damaged && repair_)
            again = OfferRepair(source, failure);
        else
            view_.Error(failure);
    }
}

bool FormMainLogic::OfferSaveElsewhere(ConversionDirection direction, const std::string& source, int osError,
                                       std::string& destination) {
    // The question names the file the user knows of, not the partial name
    // the job tried to create beside it.
    const std::string refused = destination.empty() ? DestinationPath(direction, source) : destination;
    // After a No there is no separate error box, as the question has already given the system's
    // reason.
    if (!view_.AskYesNo(t::kSaveElsewhereCaption,
                        t::kSaveElsewhereBefore + Quoted(refused) + t::kSaveElsewhereMiddle +
                            platform::SystemErrorText(osError) + t::kSaveElsewhereQuestion,
                        QuestionIcon::Question))
        return false;
    // Proposed in the folder the open dialog was last used in (the
    // source's own folder is the one that refused), under the name the
    // job would have given it.
    const std::string folder = view_.StoredSetting(kFolderSetting);
    // If "a/games.bbpn" was refused and the stored folder is "b", the dialog proposes "games.bbpn"
    // in "b". After a second refusal the name is that of the file chosen last.
    const std::string name = FileNameOf(refused);
    const std::optional<std::string> chosen =
        view_.ChooseSaveFile(t::kChooseDestinationCaption, JoinPath(folder, name), DestinationFilters(direction), false);
    if (!chosen) return false;
    // Set only when a file was chosen. RunJob passes it to the next attempt, and back to this
    // method if that place refuses as well.
    destination = *chosen;
    return true;
}

// Asks before the repair and again after it. The second answer is the result, so a repaired file
// is converted only if the user still wants it; a repair that throws ends the matter with false.
bool FormMainLogic::OfferRepair(const std::string& source, const std::string& failure) {
    if (!view_.AskYesNo(t::kRepairCaption, failure + "\n\n" + t::kRepairQuestion, QuestionIcon::Question)) return false;
    RepairResult repaired;
    // PasswordCancelled below must speak of this repair, not of the job before it.
    if (passwordWindow_) passwordWindow_->Forget();
    try {
        repaired = repair_(source);
    } catch (const std::exception& e) {
        // A cancelled password question ended the repair: the user's choice.
        if (!PasswordCancelled()) view_.Error(e.what());
        return false;
    }
    std::string text;
    // Losses, if the repair reports any, are told ahead of the rest, so the user knows of them
    // before answering.
    if (!repaired.lost.empty()) text = t::kRepairLost + repaired.lost + "\n\n";
    text += t::kRepairedBefore + Quoted(source) + t::kRepairedMiddle + Quoted(repaired.backup) + t::kRepairedAfter;
    return view_.AskYesNo(t::kRepairCaption, text, QuestionIcon::Question);
}

// The rows serve the window alone: the CSV file is written from `players` itself.
void FormMainLogic::ShowSkippedPlayers(const std::vector<SkippedPlayer>& players, const std::string& destination) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(players.size());
    for (const SkippedPlayer& p : players)
        rows.push_back({std::to_string(p.code), p.name, SkipReasonText(p.reason), SkipDetail(p)});
    const std::string heading =
        texts::kSkippedHeadingBefore + std::to_string(players.size()) + texts::kSkippedHeadingAfter;
    // Captures by reference, so the view may call it while ShowList runs but must not keep it
    // beyond this method.
    const auto save = [&] {
        SaveList(t::kSaveSkippedCaption, ListFileBeside(destination, t::kSkippedFileSuffix), t::kSkippedCaption,
                 [&](const std::string& path) { WriteSkippedPlayersCsv(path, players); });
    };
    view_.ShowList(t::kSkippedCaption, heading, {t::kSkippedCode, t::kSkippedName, t::kSkippedReason, t::kSkippedCollides},
                   rows, save);
}

void FormMainLogic::ShowValueChanges(const std::vector<ValueChange>& changes, const std::string& destination) {
    std::vector<std::vector<std::string>> rows;
    std::vector<CsvRecord> records;
    rows.reserve(changes.size());
    records.reserve(changes.size());
    for (const ValueChange& c : changes) {
        // The window joins key field and key in one column, as in "Code 12", while the CSV keeps
        // them apart: four columns on screen, five in the file.
        rows.push_back({c.table, c.keyField + " " + c.key, c.field, c.what});
        records.push_back({c.table, c.keyField, c.key, c.field, c.what});
    }
    const std::string heading = t::kChangedHeadingBefore + std::to_string(changes.size()) + t::kChangedHeadingAfter;
    // `records` is a local that this callback refers to, so it too must not outlive the ShowList
    // call.
    const auto save = [&] {
        SaveList(t::kSaveChangedCaption, ListFileBeside(destination, t::kChangedFileSuffix), t::kChangedCaption,
                 [&](const std::string& path) {
                     WriteListFile(path,
                                   CsvList({t::kChangedCsvTable, t::kChangedCsvKeyField, t::kChangedCsvKey,
                                            t::kChangedCsvField, t::kChangedCsvWhat},
                                           records),
                                   t::kChangedCsvCannotWrite);
                 });
    };
    view_.ShowList(t::kChangedCaption, heading, {t::kChangedTable, t::kChangedRecord, t::kChangedField, t::kChangedWhat},
                   rows, save);
}

void FormMainLogic::SaveList(const std::string& caption, const std::string& proposed, const std::string& listCaption,
                             const std::function<void(const std::string&)>& write) {
    const std::optional<std::string> path = view_.ChooseSaveFile(
        caption, proposed, {{t::kCsvFilesText, t::kCsvFilesPattern}, {t::kAllFilesText, t::kAllFilesPattern}}, true);
    // Cancelling the dialog writes nothing and shows no message.
    if (!path) return;
    try {
        write(*path);
    } catch (const std::exception& e) {
        // The exception stops here instead of passing through the view's ShowList, and the return
        // keeps the "saved" message from following a failed write.
        view_.Error(e.what());
        return;
    }
    view_.Information(listCaption, t::kSkippedSavedBefore + Quoted(*path) + ".");
}

}  // namespace baselift
