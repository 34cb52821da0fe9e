/*
 * Turns a job's progress calls into per-table totals and prints them as one line. The caption
 * calls select the current phase, and the positions and changed values that follow are credited to
 * that phase, so a caption must come before the calls it covers. Skipped players are counted
 * whatever the phase and taken off only when the totals are read.
 */
#include "job/JobTally.h"

#include "job/JobTexts.h"

namespace baselift {

void JobTally::OnCaption(const std::string& caption) {
    if (caption == texts::kCaptionGames) phase_ = Phase::Games;
    else if (caption == texts::kCaptionPlayers) phase_ = Phase::Players;
    else if (caption == texts::kCaptionEvents) phase_ = Phase::Events;
    else if (caption == texts::kCaptionSites) phase_ = Phase::Sites;
    else phase_ = Phase::None;  // the title again: the job is over
}

void JobTally::OnPosition(int64_t position) {
    // A position replaces the one before it, so the last one reported in a phase is that table's
    // total.
    switch (phase_) {
        case Phase::Games: walked_.games = position; break;
        case Phase::Players: walked_.players = position; break;
        case Phase::Events: walked_.events = position; break;
        case Phase::Sites: walked_.sites = position; break;
        case Phase::None: break;
    }
}

void JobTally::OnValueChanged() {
    switch (phase_) {
        case Phase::Games: ++walked_.changedGames; break;
        case Phase::Players: ++walked_.changedPlayers; break;
        case Phase::Events: ++walked_.changedEvents; break;
        case Phase::Sites: ++walked_.changedSites; break;
        case Phase::None: break;
    }
}

JobCounts JobTally::Counts() const {
    JobCounts c = walked_;
    // A rejected player is reported before the step past it: the position
    // counts it as walked.
    c.players = walked_.players - walked_.skippedPlayers;
    // With the first player rejected and the position still 0, the difference is 0 - 1; the floor
    // keeps a reading at that moment from showing -1.
    if (c.players < 0) c.players = 0;
    return c;
}

std::string DescribeCounts(const JobCounts& c) {
    // The remarks of one table in parentheses after its count.
    auto table = [](const char* name, int64_t copied, int64_t skipped, int64_t changed) {
        std::string s = std::string(name) + " " + std::to_string(copied);
        std::string remarks;
        if (skipped) remarks = texts::kCountSkipped + std::to_string(skipped);
        // The comma appears only after a skipped remark: 2 skipped and 3 changed give both parts,
        // while 0 and 3 give the changed part alone.
        if (changed) remarks += (remarks.empty() ? "" : ", ") + std::string(texts::kCountChanged) + std::to_string(changed);
        return remarks.empty() ? s : s + " (" + remarks + ")";
    };
    return table("партий", c.games, 0, c.changedGames) + ", " +
           table("игроков", c.players, c.skippedPlayers, c.changedPlayers) + ", " +
           table("турниров", c.events, 0, c.changedEvents) + ", " + table("мест", c.sites, 0, c.changedSites);
}

}  // namespace baselift
