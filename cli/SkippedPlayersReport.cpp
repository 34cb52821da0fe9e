#include "cli/SkippedPlayersReport.h"

#include <string>

#include "job/SkippedPlayerTexts.h"
#include "platform/Console.h"
#include "platform/TerminalText.h"

namespace baselift::cli {

void PrintSkippedPlayers(std::FILE* err, const std::vector<SkippedPlayer>& players) {
    if (players.empty()) return;
    std::string list = texts::kSkippedHeadingBefore + std::to_string(players.size()) + texts::kSkippedHeadingAfter + "\n";
    for (const SkippedPlayer& p : players) list += "  " + platform::TerminalSafe(SkippedPlayerLine(p)) + "\n";
    platform::PrintTo(err, "%s", list.c_str());
    std::fflush(err);
}

}  // namespace baselift::cli
