#include "cli/NewDatabaseFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "job/ConversionJob.h"
#include "job/JobTexts.h"
#include "platform/DurableFile.h"
#include "platform/ErrorKind.h"

namespace baselift::cli {
namespace {

// A name at which neither a file nor an SQLite side file of it lies.
bool NameTaken(const std::string& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(path + suffix, ec))) return true;
    }
    return false;
}

// "F.partial", else "F.partial-2", … : the first free name, reserved by
// creating it, so that it replaces no file.
std::string ReservePartialName(const std::string& file) {
    for (int n = 1;; ++n) {
        const std::string name = file + texts::kPartialSuffix + (n == 1 ? "" : "-" + std::to_string(n));
        if (NameTaken(name)) continue;
        const platform::FileStatus st = platform::CreateNewFile(name);
        if (st.ok()) return name;
        if (st.code != EEXIST)
            throw ConversionError("\"" + name + "\"" + texts::kCannotCreate + st.message,
                                  platform::KindOfOSError(st.code), st.code);
    }
}

void Require(const platform::FileStatus& st) {
    if (!st.ok()) throw platform::KindedError(st.message, platform::KindOfOSError(st.code), st.code);
}

}  // namespace

void WriteNewDatabaseFile(const std::string& path, void (*write)(const std::string&)) {
    const std::string target = platform::ReplacedFileOf(path);
    std::error_code ec;
    const bool existed = std::filesystem::exists(target, ec);
    const std::string partial = ReservePartialName(target);
    try {
        write(partial);
        Require(platform::TakePermissionsOf(target, partial));
        Require(platform::FlushToDisk(partial));
        Require(platform::ReplaceDurably(partial, target));
    } catch (const std::exception& e) {
        std::filesystem::remove(partial, ec);
        std::filesystem::remove(partial + "-journal", ec);
        const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
        throw ConversionError("\"" + path + "\": пустая база не записана: " + platform::MessageWithDetail(e) +
                                  (existed ? "; прежний файл не изменён" : "; ничего не записано"),
                              kinded ? kinded->Kind() : platform::ErrorKind::IO, kinded ? kinded->OSError() : 0);
    }
}

}  // namespace baselift::cli
