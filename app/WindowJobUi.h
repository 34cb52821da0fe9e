#pragma once
// The conversion job's view of FormMain.

#include <cstdint>

#include "job/JobUi.h"

namespace baselift {

class FormMain;
class WindowDialogs;

class WindowJobUi : public JobUi {
public:
    WindowJobUi(FormMain& form, WindowDialogs& dialogs) : form_(form), dialogs_(dialogs) {}

    bool AskYesNo(const std::string& caption, const std::string& text) override;
    void ShowInformation(const std::string& caption, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void SetCaption(const std::string& caption) override;
    void SetProgressMax(int64_t max) override;
    void SetProgressPosition(int64_t position) override;
    void SetDestinationText(const std::string& path) override;
    void SetControlsEnabled(bool enabled) override;
    void ProcessEvents() override;
    void ShowInFileManager(const std::string& path) override;

private:
    FormMain& form_;
    WindowDialogs& dialogs_;
    // A progress bar holds an int: counts past its range are scaled down.
    int64_t scale_ = 1;
};

}  // namespace baselift
