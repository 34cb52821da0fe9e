/*
 * Lists skipped players on the terminal and keeps the list's CSV file apart from the job's
 * databases. The two functions share no state. The path check throws on a clash, so it has to run
 * before anything is written.
 */
#include "cli/SkippedPlayersReport.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "job/SkippedPlayerTexts.h"
#include "platform/Console.h"
#include "platform/FileIdentity.h"
#include "platform/FilePath.h"
#include "platform/TerminalText.h"

namespace baselift::cli {

void PrintSkippedPlayers(std::FILE* err, const std::vector<SkippedPlayer>& players) {
    if (players.empty()) return;
    std::string list = texts::kSkippedHeadingBefore + std::to_string(players.size()) + texts::kSkippedHeadingAfter + "\n";
    for (const SkippedPlayer& p : players) list += "  " + platform::TerminalSafe(SkippedPlayerLine(p)) + "\n";
    // Goes through "%s" so that a percent sign in a player's line is not read as a format.
    platform::PrintTo(err, "%s", list.c_str());
    std::fflush(err);
}

void RequireSkippedFileApart(const std::string& skippedFile, const std::string& source, const std::string& destination) {
    if (skippedFile.empty()) return;
    // The same file already (a link, another spelling), or the same name
    // for a destination that does not exist yet.
    const auto sameName = [&](const std::string& other) {
        // Paths are compared with their existing part resolved and the rest normalised, so
        // "/d/./x.db" equals "/d/x.db" before x.db exists. If either path fails to resolve, the
        // names count as different.
        std::error_code ec1, ec2;
        const auto a = std::filesystem::weakly_canonical(platform::FsPath(skippedFile), ec1);
        const auto b = std::filesystem::weakly_canonical(platform::FsPath(other), ec2);
        return !ec1 && !ec2 && a == b;
    };
    for (const std::string& job : {source, destination})
        if (platform::IsSameFile(skippedFile, job) || sameName(job))
            throw std::runtime_error("\"" + skippedFile + "\"" + texts::kSkippedCsvIsJobFile);
}

}  // namespace baselift::cli
