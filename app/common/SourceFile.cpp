/*
 * Decides which way a given file is converted and whether a dropped one is accepted. The direction
 * comes from the file's content, or from its name when it can't be read. A drop is judged by name
 * alone, without opening the file.
 */
#include "app/common/SourceFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/File.h"
#include "platform/FilePath.h"

namespace baselift {
namespace {

// Folds A-Z in `s` alone, so `suffix` must be lower-case. The size test comes first because
// stepping back past the start of a shorter name is undefined.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && std::equal(s.end() - long(n), s.end(), suffix, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
}

}  // namespace

ConversionDirection DirectionForSource(const std::string& path) {
    static constexpr char kSqliteHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    char head[sizeof kSqliteHeader] = {};
    size_t got = 0;
    std::unique_ptr<platform::RandomAccessFile> file;
    const bool read =
        platform::FileSystem::Default().Open(path, platform::FileAccess::ReadOnly, platform::kShareReadWrite, &file)
            .ok() &&
        file->ReadAt(0, head, sizeof head, &got).ok();
    if (!read)  // unreadable (or a folder): the name is all there is
        return EndsWithNoCase(path, ".bbpn") ? ConversionDirection::AndroidToWindows
                                             : ConversionDirection::WindowsToAndroid;
    // A file shorter than 16 bytes, an empty one included, fails the `got` test and counts as a
    // desktop database.
    return got == sizeof head && std::memcmp(head, kSqliteHeader, sizeof head) == 0
               ? ConversionDirection::AndroidToWindows
               : ConversionDirection::WindowsToAndroid;
}

bool IsDatabaseFileName(const std::string& path) {
    return EndsWithNoCase(path, ".bbp") || EndsWithNoCase(path, ".bbpn");
}

std::string DroppedDatabaseFile(const std::vector<std::string>& paths) {
    return paths.size() == 1 && IsDatabaseFileName(paths.front()) ? paths.front() : std::string();
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    // Normalizing works on the text alone, so `a/../b` becomes `b` even when `a` is a link.
    const std::filesystem::path absolute = std::filesystem::absolute(platform::FsPath(path), ec);
    return ec ? path : platform::Utf8Path(absolute.lexically_normal());
}

}  // namespace baselift
