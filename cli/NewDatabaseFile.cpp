/*
 * Puts an empty database in place through a partial file beside the target, so the old file stays
 * until the new one is flushed. The constructor finds the file really being replaced and looks at
 * its partial name. Write relies on both results and turns a failure into one error about the path
 * the user gave.
 */
#include "cli/NewDatabaseFile.h"

#include <filesystem>
#include <system_error>

#include "cli/CliTexts.h"
#include "job/ConversionJob.h"
#include "job/JobTexts.h"
#include "platform/DurableFile.h"
#include "platform/ErrorKind.h"
#include "platform/FilePath.h"

namespace baselift::cli {
namespace {

void Require(const platform::FileStatus& st) {
    if (!st.ok()) throw platform::KindedError(texts::ReasonOf(st), platform::KindOfOSError(st.code), st.code);
}

}  // namespace

NewDatabaseFile::NewDatabaseFile(const std::string& path) : path_(path) {
    const platform::FileStatus st = platform::ReplacedFileOf(path, &target_);
    if (st.code == platform::kForeignLink)
        throw ConversionError(messages::Quoted(path) + texts::kDestinationForeignLink);
    Require(st);
    partial_ = PartialNameOf(target_);
    leftover_ = LookAtPartialName(partial_, path);
}

void NewDatabaseFile::Write(void (*write)(const std::string&)) {
    std::error_code ec;
    // Asked before the rename, since afterwards the target exists either way. A failed lookup
    // counts as not existing.
    const bool existed = std::filesystem::exists(platform::FsPath(target_), ec);
    const std::unique_ptr<platform::HeldFile> held =
        CreatePartialFile(partial_, path_, ResultPermissionBits(target_, std::string()), leftover_);
    try {
        write(partial_);
        Require(held->Flush());
        Require(held->PutInPlaceOf(target_));
    } catch (const std::exception& e) {
        // Removal is limited to a file still under its partial name, so one already moved into
        // place is not deleted.
        if (held->Path() == partial_) (void)held->Remove();
        const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
        throw ConversionError(messages::NewFileNotWritten(path_, platform::MessageWithDetail(e), existed),
                              kinded ? kinded->Kind() : platform::ErrorKind::IO, kinded ? kinded->OSError() : 0);
    }
}

}  // namespace baselift::cli
