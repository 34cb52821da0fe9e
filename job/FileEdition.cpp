/*
 * Judges a path in two independent ways. One searches the file's bytes for the magic of either
 * format, window by window, so that memory stays fixed whatever the file's size. The other asks
 * the file system whether the path is a regular file; two entry points share that check and differ
 * only in the words for a missing path.
 */
#include "job/FileEdition.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "job/ConversionJob.h"
#include "job/JobTexts.h"
#include "platform/OsError.h"
#include "platform/FilePath.h"

namespace baselift {

Edition DetectEdition(const std::string& path) {
    std::ifstream in(platform::FsPath(path), std::ios::binary);
    if (!in) throw std::runtime_error("\"" + path + "\"" + texts::kCannotOpen + platform::SystemErrorText(errno));

    static constexpr char kSqliteMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    static constexpr char kDesktopMagic[] = "NEV0RATEDATABASE";
    constexpr size_t kMagicSize = 16;

    // Scan in overlapping windows so that a magic across a window edge is found.
    constexpr size_t kWindow = 1 << 16;
    // A read of 65536 bytes behind at most 15 carried ones fills 65551 of these 65552.
    std::vector<char> buf(kWindow + kMagicSize);
    size_t carried = 0;
    bool first = true;
    while (in) {
        in.read(buf.data() + carried, static_cast<std::streamsize>(kWindow));
        const size_t got = static_cast<size_t>(in.gcount());
        const size_t have = carried + got;
        if (first) {
            if (have >= kMagicSize && std::memcmp(buf.data(), kSqliteMagic, kMagicSize) == 0)
                return Edition::Mobile;
            first = false;
        }
        // Adding on the left, rather than subtracting from `have`, keeps a file shorter than 16
        // bytes from wrapping the unsigned difference.
        for (size_t i = 0; i + kMagicSize <= have; ++i)
            if (std::memcmp(buf.data() + i, kDesktopMagic, kMagicSize) == 0) return Edition::Desktop;
        if (got == 0) break;
        // Carries 15 bytes, one short of a magic, so no match is seen twice. A magic at offset
        // 65530 has 6 bytes in the first window and is found at index 9 of the second.
        carried = std::min(have, kMagicSize - 1);
        std::memmove(buf.data(), buf.data() + have - carried, carried);
    }
    return Edition::Unknown;
}

namespace {

// `missing` follows the quoted path when nothing is there.
void RequireFileTelling(const std::string& path, const char* missing) {
    std::error_code ec;
    const auto status = std::filesystem::status(platform::FsPath(path), ec);
    const std::string quoted = "\"" + path + "\"";
    if (!std::filesystem::exists(status))
        throw ConversionError(quoted + missing, platform::ErrorKind::IO, platform::kOsErrorNotFound);
    if (!std::filesystem::is_regular_file(status)) throw ConversionError(quoted + texts::kSourceNotAFile);
}

}  // namespace

void RequireFile(const std::string& path) { RequireFileTelling(path, texts::kSourceMissing); }

void RequireFileToRead(const std::string& path) { RequireFileTelling(path, texts::kFileMissing); }

}  // namespace baselift
