#pragma once
// A JobUi that records every call as one line, so tests can compare the
// whole conversation with the window byte for byte.

#include <string>
#include <vector>

#include "job/JobUi.h"

namespace testing_support {

class RecordingJobUi : public baselift::JobUi {
public:
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        calls.push_back("ask|" + caption + "|" + text);
        return answerYes;
    }
    void ShowInformation(const std::string& caption, const std::string& text) override {
        calls.push_back("info|" + caption + "|" + text);
    }
    void ShowMessage(const std::string& text) override { calls.push_back("message|" + text); }
    // A skipped player as the command line's list writes its line.
    void PlayerSkipped(const baselift::SkippedPlayer& p) override {
        calls.push_back("skipped|" + baselift::SkippedPlayerLine(p));
    }
    void SetCaption(const std::string& caption) override { calls.push_back("caption|" + caption); }
    void SetProgressMax(int64_t max) override { calls.push_back("max|" + std::to_string(max)); }
    void SetProgressPosition(int64_t position) override { calls.push_back("pos|" + std::to_string(position)); }
    void SetDestinationText(const std::string& path) override { calls.push_back("edit2|" + path); }
    void SetControlsEnabled(bool enabled) override { calls.push_back(enabled ? "enable" : "disable"); }
    void ProcessEvents() override { calls.push_back("events"); }
    void ShowInFileManager(const std::string& path) override { calls.push_back("shell|" + path); }

    // The calls of one kind ("message", "caption", ...), without the prefix.
    std::vector<std::string> Of(const std::string& kind) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(kind, 0) == 0 && (c.size() == kind.size() || c[kind.size()] == '|'))
                out.push_back(c.size() == kind.size() ? "" : c.substr(kind.size() + 1));
        return out;
    }

    bool answerYes = true;
    std::vector<std::string> calls;
};

}  // namespace testing_support
