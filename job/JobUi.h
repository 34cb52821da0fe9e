#pragma once
// What the conversion job needs of the window (or of the command line).
// Texts are UTF-8.

#include <cstdint>
#include <string>

#include "job/SkippedPlayers.h"
#include "job/ValueChange.h"

namespace baselift {

class JobUi {
public:
    virtual ~JobUi() = default;

    // A yes/no question box, information icon, "No" the default button.
    // True when the user answers Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
    // Whether a partial file an earlier job left may be replaced: the
    // replace question (`caption`, `question`) where a person can answer
    // it; where none can, `notice` is shown and the answer is Yes (a
    // partial file is the program's own business).
    virtual bool ConfirmLeftover(const std::string& caption, const std::string& question,
                                 const std::string& /*notice*/) {
        return AskYesNo(caption, question);
    }
    // An information box with one OK button.
    virtual void ShowInformation(const std::string& caption, const std::string& text) = 0;
    // A plain message box (the application's title as caption, OK only).
    virtual void ShowMessage(const std::string& text) = 0;
    // A player the destination refused and the job skipped. Nothing is
    // shown for it at once: the job's list (ConversionJob::SkippedPlayers)
    // is shown when the job ends.
    virtual void PlayerSkipped(const SkippedPlayer& /*player*/) {}

    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetProgressMax(int64_t max) = 0;
    virtual void SetProgressPosition(int64_t position) = 0;
    virtual void SetDestinationText(const std::string& path) = 0;  // Edit2
    // BitBtn1, BitBtn2, RadioButton1 and RadioButton2 together.
    virtual void SetControlsEnabled(bool enabled) = 0;
    // Let the GUI process its pending events once.
    virtual void ProcessEvents() = 0;
    // Polled by the job after every record: true stops the job at that
    // record (both stores closed, the partial result kept, Run returns
    // Outcome::Stopped).
    virtual bool StopRequested() { return false; }
    // A remark on the finished result that is no question and no error (the
    // command line prints it; the window has its completion box).
    virtual void ShowNotice(const std::string& /*text*/) {}
    // A value the destination could not store as it is, stored as well as
    // it could be: the record, the field and what became of the value.
    // Counted apart from the records copied ("изменено: N").
    virtual void ShowValueChanged(const ValueChange& change) { ShowNotice(ValueChangeLine(change)); }
    // Open a file-manager window with `path` selected.
    virtual void ShowInFileManager(const std::string& path) = 0;
};

}  // namespace baselift
