#include "job/PartialName.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "job/ConversionJob.h"
#include "job/JobTexts.h"
#include "platform/DurableFile.h"
#include "platform/ErrorKind.h"
#include "platform/OsError.h"
#include "platform/FilePath.h"

namespace baselift {
namespace {

// The beginning of anything SQLite would take for this database's own
// journal or write-ahead log: a partial name with a leftover one beside it
// is not free, or SQLite would play it into the new file.
bool NameTaken(const std::string& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(platform::FsPath(path + suffix), ec))) return true;
    }
    return false;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The folder a destination goes into: "." for a bare name.
std::string FolderOf(const std::string& destination) {
    const std::filesystem::path folder = platform::FsPath(destination).parent_path();
    return folder.empty() ? "." : platform::Utf8Path(folder);
}

bool FolderExists(const std::string& destination) {
    std::error_code ec;
    return std::filesystem::is_directory(platform::FsPath(FolderOf(destination)), ec);
}

}  // namespace

std::string FreePartialName(const std::string& destination) {
    for (int n = 1;; ++n) {
        std::string name = destination + texts::kPartialSuffix;
        if (n > 1) name.append("-").append(std::to_string(n));
        if (NameTaken(name)) continue;
        const platform::FileStatus st = platform::CreateNewFile(name);
        if (st.ok()) return name;
        if (platform::IsNotFoundError(st.code) && !FolderExists(destination))
            throw ConversionError(texts::kNoSuchFolderBefore + Quoted(FolderOf(destination)) + texts::kNoSuchFolderAfter,
                                  platform::KindOfOSError(st.code), st.code);
        if (!platform::IsAlreadyExistsError(st.code))
            throw ConversionError(Quoted(name) + texts::kCannotCreate + texts::ReasonOf(st),
                                  platform::KindOfOSError(st.code), st.code);
    }
}

}  // namespace baselift
