#pragma once
// A FileSystem for tests that passes every call to another file system and
// can make chosen calls fail or come up short, so that a test can see what
// the engine does when the nth read, write, flush or lock goes wrong.
//
// Calls are counted per operation kind over all files opened through the
// injector, from 1. A rule names an operation kind, the number of the first
// call it hits and how many consecutive calls it hits:
//
//   FaultInjectionFileSystem fs(FileSystem::Default());
//   fs.FailNth(FileOperation::Write, 3, EIO);        // the 3rd write fails
//   fs.ShortenNth(FileOperation::Read, 1, 10);       // the next read gets 10 bytes
//   fs.FailNth(FileOperation::Lock, 1, EIO, 1000);   // locks fail from now on
//
// A failing call does nothing and returns the given error number with the
// system's text for it. A shortened read or write transfers only the given
// number of bytes and reports success. Rules count from the moment they
// are set (the counter already reached is the base).
//
// Not thread-safe: for single-threaded tests.

#include "platform/File.h"

#include <array>
#include <vector>

namespace platform {

enum class FileOperation { Open, Read, Write, GetSize, SetSize, Flush, Lock, Unlock, kCount };

class FaultInjectionFileSystem final : public FileSystem {
public:
    explicit FaultInjectionFileSystem(FileSystem& target) : FTarget(target) {}

    // Calls number n .. n + times - 1 (counted from now, from 1) of `op` fail with `errorNumber`.
    void FailNth(FileOperation op, int n, int errorNumber, int times = 1);
    // Calls number n .. n + times - 1 of a Read or Write transfer only `bytes` bytes.
    void ShortenNth(FileOperation op, int n, size_t bytes, int times = 1);
    // Forgets every rule.
    void ClearFaults();
    // Number of calls of `op` so far.
    int CallCount(FileOperation op) const { return FCounts[size_t(op)]; }
    // Number of calls that a rule hit.
    int FaultsInjected() const { return FInjected; }

    FileStatus Open(const std::string& path, FileAccess access, unsigned share,
                    std::unique_ptr<RandomAccessFile>* file) override;
    FileStatus Create(const std::string& path, unsigned share, std::unique_ptr<RandomAccessFile>* file) override;
    FileStatus Delete(const std::string& path) override { return FTarget.Delete(path); }
    FileStatus Rename(const std::string& oldPath, const std::string& newPath) override {
        return FTarget.Rename(oldPath, newPath);
    }
    bool Exists(const std::string& path) override { return FTarget.Exists(path); }
    bool IsReadOnly(const std::string& path) override { return FTarget.IsReadOnly(path); }
    FileStatus SetReadOnly(const std::string& path, bool readOnly) override {
        return FTarget.SetReadOnly(path, readOnly);
    }

    // What a rule does to one call (used by the injector's files).
    struct Verdict {
        bool fail = false;
        int errorNumber = 0;
        bool shorten = false;
        size_t bytes = 0;
    };
    Verdict NextCall(FileOperation op);

private:
    struct Rule {
        FileOperation op;
        int first;  // absolute call numbers
        int last;
        bool shorten;
        int errorNumber;
        size_t bytes;
    };

    FileSystem& FTarget;
    std::array<int, size_t(FileOperation::kCount)> FCounts{};
    std::vector<Rule> FRules;
    int FInjected = 0;
};

}  // namespace platform
