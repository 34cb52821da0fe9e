#pragma once
// What a conversion copied, counted from what the job tells its window: the
// phase captions, the progress position (records walked in the phase) and
// the players it skipped. Both the window and the
// command line report it when the job has finished.

#include <cstdint>
#include <string>

namespace baselift {

struct JobCounts {
    int64_t games = 0;
    int64_t players = 0;  // copied; skipped ones not included
    int64_t events = 0;
    int64_t sites = 0;
    int64_t skippedPlayers = 0;
    // Values stored changed (JobUi::ShowValueChanged), per table.
    int64_t changedGames = 0;
    int64_t changedPlayers = 0;
    int64_t changedEvents = 0;
    int64_t changedSites = 0;
    int64_t Changed() const { return changedGames + changedPlayers + changedEvents + changedSites; }
};

class JobTally {
public:
    // Forwarded from JobUi::SetCaption, SetProgressPosition and PlayerSkipped.
    void OnCaption(const std::string& caption);
    void OnPosition(int64_t position);
    void OnPlayerSkipped() { ++walked_.skippedPlayers; }
    // Forwarded from JobUi::ShowValueChanged.
    void OnValueChanged();

    JobCounts Counts() const;

private:
    enum class Phase { None, Games, Players, Events, Sites } phase_ = Phase::None;
    JobCounts walked_;  // records walked per phase; skipped players counted apart
};

// "партий 100 (изменено: 1), игроков 50 (пропущено 2, изменено: 3), турниров 10, мест 5"
std::string DescribeCounts(const JobCounts& counts);

}  // namespace baselift
