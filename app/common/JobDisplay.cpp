/*
 * Turns a job's captions, record counts and final text into what the window draws, keeping no
 * state between calls.
 */
#include "app/common/JobDisplay.h"

#include <algorithm>
#include <climits>

#include "app/common/WindowTexts.h"
#include "job/JobTexts.h"

namespace baselift {

std::string PhaseOf(const std::string& caption) {
    if (caption == texts::kAppTitle) return {};
    const std::string prefix = std::string(texts::kAppTitle) + " - ";
    return caption.rfind(prefix, 0) == 0 ? caption.substr(prefix.size()) : caption;
}

ProgressShown PresentProgress(const std::string& phase, int64_t position, int64_t max) {
    max = std::max<int64_t>(max, 0);
    // Doubled until the maximum fits an int: 3,000,000,000 gives scale 2 and a bar of
    // 1,500,000,000, while the text keeps the true counts.
    int64_t scale = 1;
    while (max / scale > INT_MAX) scale *= 2;
    const int64_t shown = std::clamp<int64_t>(position, 0, max);
    ProgressShown bar;
    if (!phase.empty()) {
        // Rounds down, so 2 of 3 reads 66 % and 100 % waits for the last record.
        const int64_t percent = max == 0 ? 100 : shown * 100 / max;
        bar.text = phase + ": " + std::to_string(shown) + window_texts::kProgressOf + std::to_string(max) + " (" +
                   std::to_string(percent) + " %)";
    }
    bar.maximum = max == 0 ? 1 : static_cast<int>(max / scale);
    // Without records the bar is 1 of 1 during a phase and 0 of 1 at rest.
    bar.value = max == 0 ? (phase.empty() ? 0 : 1) : static_cast<int>(shown / scale);
    return bar;
}

std::string InformationText(const std::string& text, const JobCounts& counts, const std::string& notice) {
    if (text.rfind(texts::kDoneText, 0) != 0) return text;
    std::string shown = text + "\n" + window_texts::kCopiedBefore + DescribeCounts(counts) + ".";
    if (!notice.empty()) shown += "\n" + notice;
    return shown;
}

}  // namespace baselift
