#pragma once
// File names inside the program are UTF-8 text (std::string); the file
// system's own names are what std::filesystem::path holds: bytes on Linux,
// UTF-16 on Windows. Every std::filesystem call with a name of ours goes
// through FsPath, and every name it gives back through Utf8Path: a path made
// from a plain std::string takes its bytes for characters of the C locale on
// Windows ("Ж" became two characters), while the char8_t forms mean UTF-8
// on every platform.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path FsPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
