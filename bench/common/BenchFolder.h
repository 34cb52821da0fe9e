#pragma once
// A benchmark run's own working folder: made fresh under the temporary
// directory ($TMPDIR, else /tmp) with a unique name, so that runs started at
// the same time by different people never see each other's files, and
// removed with everything in it when the run ends. Only the process that
// made it removes it: a forked child that leaves through exit() or the end
// of a scope keeps its parent's folder.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace baselift::bench {

class BenchFolder {
public:
    // `prefix` names the benchmark, so that a folder left by a killed run
    // says whose it was: PREFIX.XXXXXX.
    explicit BenchFolder(const std::string& prefix) : owner_(getpid()) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder from " + pattern + ": " + std::strerror(errno));
        path_ = pattern;
    }
    ~BenchFolder() {
        if (getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    pid_t owner_;
    std::filesystem::path path_;
};

}  // namespace baselift::bench
