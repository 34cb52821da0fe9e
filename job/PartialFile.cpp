#include "job/PartialFile.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "job/ConversionJob.h"
#include "job/JobTexts.h"
#include "platform/DurableFile.h"
#include "platform/ErrorKind.h"
#include "platform/SystemInfo.h"
#include "platform/OsError.h"
#include "platform/FilePath.h"

namespace baselift {
namespace {

// The names SQLite would take for a database's own journal, write-ahead
// log and its index: a leftover one beside a new partial file would be
// played into it.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// How long a file found unclaimed at the name is watched before it is taken
// for a leftover: a job that has just created it claims it within this time.
constexpr uint32_t kLeftoverGraceMs = 50;
// Looks at the name before the job gives up (each a removal, a vanished
// link, or a creation that lost to another job).
constexpr int kCreateAttempts = 20;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The folder a destination goes into: "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = platform::FsPath(path).parent_path();
    return folder.empty() ? "." : platform::Utf8Path(folder);
}

// The refusal of a job that found `probe` at `name`, its partial file's
// name or a companion's.
[[noreturn]] void Refuse(const std::string& name, const std::string& destination, const platform::NameProbe& probe) {
    using State = platform::NameProbe::State;
    switch (probe.state) {
        case State::Claimed:
            throw ConversionError(texts::kPartialClaimedBefore + Quoted(name) + texts::kPartialClaimedMiddle +
                                      texts::HolderText(probe.holder) + texts::kPartialClaimedPreparing +
                                      Quoted(destination) + texts::kPartialClaimedAfter,
                                  platform::ErrorKind::Locked, platform::kClaimedElsewhere);
        case State::Link:
            throw ConversionError(Quoted(name) + texts::kPartialIsLink, platform::ErrorKind::IO, platform::kOsErrorExists);
        case State::NotAFile:
            throw ConversionError(Quoted(name) + texts::kPartialIsNotAFile, platform::ErrorKind::IO, platform::kOsErrorExists);
        case State::OtherOwner:
            throw ConversionError(Quoted(name) + texts::kPartialOfOtherUser, platform::ErrorKind::IO, platform::kOsErrorExists);
        default:
            throw ConversionError(Quoted(name) + texts::kPartialCannotLook + texts::ReasonOf(probe.error),
                                  platform::KindOfOSError(probe.error.code), probe.error.code);
    }
}

bool Agreed(const PartialLeftover& agreed, const std::string& name, const platform::FileIdentity& identity) {
    for (const auto& [path, file] : agreed.files)
        if (path == name && file == identity) return true;
    return false;
}

// Clears a companion's name beside a partial file just created: free, or
// an agreed leftover removed; else the partial file goes again and the job
// is refused.
void ClearCompanion(platform::HeldFile& partial, const std::string& destination, const std::string& name,
                    const PartialLeftover& agreed) {
    const platform::NameProbe found = platform::ProbeName(name);
    if (found.state == platform::NameProbe::State::Free) return;
    if (found.state == platform::NameProbe::State::Leftover && Agreed(agreed, name, found.identity) &&
        platform::RemoveLeftover(name, found.identity).ok())
        return;
    (void)partial.Remove();
    Refuse(name, destination, found);
}

[[noreturn]] void CannotCreate(const std::string& partial, const platform::FileStatus& st) {
    std::error_code ec;
    if (platform::IsNotFoundError(st.code) && !std::filesystem::is_directory(platform::FsPath(FolderOf(partial)), ec))
        throw ConversionError(texts::kNoSuchFolderBefore + Quoted(FolderOf(partial)) + texts::kNoSuchFolderAfter,
                              platform::KindOfOSError(st.code), st.code);
    throw ConversionError(Quoted(partial) + texts::kCannotCreate + texts::ReasonOf(st),
                          platform::KindOfOSError(st.code), st.code);
}

}  // namespace

std::string PartialNameOf(const std::string& replaced) { return replaced + texts::kPartialSuffix; }

unsigned ResultPermissionBits(const std::string& replaced, const std::string& clearCopyOf) {
    unsigned bits = 0666;
    (void)platform::PermissionBitsOf(replaced, &bits);  // none there: a new file's bits
    unsigned source = 0;
    if (!clearCopyOf.empty()) bits &= platform::PermissionBitsOf(clearCopyOf, &source).ok() ? source : 0600;
    return bits;
}

PartialLeftover LookAtPartialName(const std::string& partial, const std::string& destination) {
    PartialLeftover leftover;
    std::vector<std::string> names{partial};
    for (const char* suffix : kCompanionSuffixes) names.push_back(partial + suffix);
    for (const std::string& name : names) {
        const platform::NameProbe found = platform::ProbeName(name);
        if (found.state == platform::NameProbe::State::Free) continue;
        if (found.state != platform::NameProbe::State::Leftover) Refuse(name, destination, found);
        if (leftover.shown.empty()) leftover.shown = name;
        leftover.files.emplace_back(name, found.identity);
    }
    return leftover;
}

bool ConfirmLeftover(const PartialLeftover& leftover, JobUi& ui) {
    if (leftover.Empty()) return true;
    const std::string question = std::string(texts::kReplaceBefore) + leftover.shown + texts::kReplaceAfter +
                                 texts::kReplaceBreak + texts::kReplaceQuestion;
    return ui.ConfirmLeftover(texts::kReplaceCaption, question,
                              texts::kLeftoverBefore + Quoted(leftover.shown) + texts::kLeftoverAfter);
}

std::unique_ptr<platform::HeldFile> CreatePartialFile(const std::string& partial, const std::string& destination,
                                                      unsigned mode, const PartialLeftover& agreed) {
    // A leftover that a job claims meanwhile stays: the look below finds it claimed.
    for (const auto& [name, identity] : agreed.files) (void)platform::RemoveLeftover(name, identity);
    std::optional<platform::FileIdentity> seen;  // an unknown file watched for its grace period
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::unique_ptr<platform::HeldFile> held;
        const platform::FileStatus created = platform::HeldFile::CreateNew(partial, mode, &held);
        if (created.ok()) {
            for (const char* suffix : kCompanionSuffixes) ClearCompanion(*held, destination, partial + suffix, agreed);
            return held;
        }
        if (!platform::IsAlreadyExistsError(created.code)) CannotCreate(partial, created);
        const platform::NameProbe found = platform::ProbeName(partial);
        switch (found.state) {
            case platform::NameProbe::State::Free:
                continue;  // a link or file gone again: create it now
            case platform::NameProbe::State::Leftover:
                if (Agreed(agreed, partial, found.identity)) {
                    (void)platform::RemoveLeftover(partial, found.identity);
                    continue;
                }
                // Most likely a job that started at the same moment and is
                // about to claim its new file: watched, then refused.
                if (seen != found.identity) {
                    seen = found.identity;
                    platform::SleepMilliseconds(kLeftoverGraceMs);
                    continue;
                }
                throw ConversionError(Quoted(partial) + texts::kPartialKeepsBeingTaken, platform::ErrorKind::Locked,
                                      platform::kOsErrorExists);
            default:
                Refuse(partial, destination, found);
        }
    }
    throw ConversionError(Quoted(partial) + texts::kPartialKeepsBeingTaken, platform::ErrorKind::Locked, platform::kOsErrorExists);
}

}  // namespace baselift
