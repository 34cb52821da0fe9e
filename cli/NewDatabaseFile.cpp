#include "cli/NewDatabaseFile.h"

#include <filesystem>
#include <system_error>

#include "cli/CliTexts.h"
#include "job/ConversionJob.h"
#include "job/JobTexts.h"
#include "job/PartialName.h"
#include "platform/DurableFile.h"
#include "platform/ErrorKind.h"
#include "platform/FilePath.h"

namespace baselift::cli {
namespace {

void Require(const platform::FileStatus& st) {
    if (!st.ok()) throw platform::KindedError(texts::ReasonOf(st), platform::KindOfOSError(st.code), st.code);
}

}  // namespace

void WriteNewDatabaseFile(const std::string& path, void (*write)(const std::string&)) {
    const std::string target = platform::ReplacedFileOf(path);
    std::error_code ec;
    const bool existed = std::filesystem::exists(platform::FsPath(target), ec);
    const std::string partial = FreePartialName(target);
    try {
        write(partial);
        Require(platform::TakePermissionsOf(target, partial));
        Require(platform::FlushToDisk(partial));
        Require(platform::ReplaceDurably(partial, target));
    } catch (const std::exception& e) {
        std::filesystem::remove(platform::FsPath(partial), ec);
        std::filesystem::remove(platform::FsPath(partial + "-journal"), ec);
        const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
        throw ConversionError(messages::NewFileNotWritten(path, platform::MessageWithDetail(e), existed),
                              kinded ? kinded->Kind() : platform::ErrorKind::IO, kinded ? kinded->OSError() : 0);
    }
}

}  // namespace baselift::cli
