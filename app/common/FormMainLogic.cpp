#include "app/common/FormMainLogic.h"

#include <exception>
#include <utility>

#include "app/common/SourceFile.h"
#include "app/common/WindowJobUi.h"
#include "app/common/WindowTexts.h"
#include "job/JobTexts.h"

namespace baselift {

namespace t = window_texts;

FormMainLogic::FormMainLogic(FormMainView& view, MobileEditionStore& mobile, DesktopStore& desktop)
    : view_(view), mobile_(mobile), desktop_(desktop), jobUi_(std::make_unique<WindowJobUi>(view, *this)) {}

FormMainLogic::~FormMainLogic() = default;

void FormMainLogic::Shown() {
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
    if (const std::optional<std::string> chosen = view_.ChooseFile(FileFilters())) view_.SetSourceText(*chosen);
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
    view_.SetDestinationText("");
}

std::string FormMainLogic::AcceptedDrop(const std::vector<std::string>& paths) const {
    return jobRunning_ ? std::string() : DroppedDatabaseFile(paths);
}

void FormMainLogic::Drop(const std::vector<std::string>& paths) {
    const std::string path = AcceptedDrop(paths);
    if (!path.empty()) OpenFile(path);
}

void FormMainLogic::StartClicked() {
    if (copying_) {
        ConfirmStop();
        return;
    }
    // Before the copy (the replace question is open) there is nothing to
    // stop yet, and a second job must not start.
    if (jobRunning_) return;
    RunJob();
    if (closeWhenDone_) view_.CloseWindow();
}

void FormMainLogic::EnterPressed() {
    if (!jobRunning_) StartClicked();
}

bool FormMainLogic::CloseRequested() {
    if (!jobRunning_) return true;
    // The job runs inside the window's event processing: the window closes
    // once the job has stopped and handled its partial result.
    if (ConfirmStop()) closeWhenDone_ = true;
    return false;
}

bool FormMainLogic::ConfirmStop() {
    if (stopRequested_) return true;
    stopRequested_ = view_.AskYesNo(texts::kAppTitle, t::kStopQuestion, QuestionIcon::Question);
    return stopRequested_;
}

void FormMainLogic::SetCopying(bool copying) {
    copying_ = copying;
    view_.SetChoiceEnabled(!copying);
    view_.SetStartButton(copying ? t::kStop : t::kStart, !copying);
}

void FormMainLogic::RunJob() {
    jobRunning_ = true;
    stopRequested_ = false;
    jobUi_->BeginJob();
    if (passwordWindow_) passwordWindow_->Forget();
    std::string failure;
    try {
        ConversionJob job(mobile_, desktop_, *jobUi_);
        job.SetDestinationCheck(check_);
        job.Run(view_.SelectedDirection(), view_.SourceText());
    } catch (const std::exception& e) {
        // A cancelled password question ended the job: the user's choice.
        if (!passwordWindow_ || !passwordWindow_->Cancelled()) failure = e.what();
    }
    // The job is over before its error is shown: a close meanwhile closes
    // without asking to stop what has already ended.
    jobRunning_ = false;
    if (!failure.empty()) view_.Error(failure);
}

}  // namespace baselift
