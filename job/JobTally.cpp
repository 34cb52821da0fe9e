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
    switch (phase_) {
        case Phase::Games: walked_.games = position; break;
        case Phase::Players: walked_.players = position; break;
        case Phase::Events: walked_.events = position; break;
        case Phase::Sites: walked_.sites = position; break;
        case Phase::None: break;
    }
}

JobCounts JobTally::Counts() const {
    JobCounts c = walked_;
    // A rejected player is reported before the step past it: the position
    // counts it as walked.
    c.players = walked_.players - walked_.skippedPlayers;
    if (c.players < 0) c.players = 0;
    return c;
}

std::string DescribeCounts(const JobCounts& c) {
    std::string s = "партий " + std::to_string(c.games) + ", игроков " + std::to_string(c.players);
    if (c.skippedPlayers) s += " (пропущено " + std::to_string(c.skippedPlayers) + ")";
    return s + ", турниров " + std::to_string(c.events) + ", мест " + std::to_string(c.sites);
}

}  // namespace baselift
