/*
 * Puts a forwarding file in front of each file the target file system opens or creates, and asks
 * NextCall for a verdict before passing an operation on. NextCall numbers the call and matches it
 * against the rules that FailNth and ShortenNth have stored. On a failing verdict the target never
 * sees the call. Counters and rules live in the injector, so its files share them.
 */
#include "tests/support/FileFaultInjection.h"

#include <algorithm>

namespace platform {

namespace {

class FaultInjectionFile final : public RandomAccessFile {
public:
    FaultInjectionFile(FaultInjectionFileSystem& injector, std::unique_ptr<RandomAccessFile> target)
        : FInjector(injector), FTarget(std::move(target)) {}

    FileStatus ReadAt(uint64_t offset, void* buffer, size_t count, size_t* bytesRead) override {
        const auto v = FInjector.NextCall(FileOperation::Read);
        // The count is zeroed as well, so a caller that looks at it after the error finds no stale
        // value.
        if (v.fail) {
            *bytesRead = 0;
            return FileStatus::FromErrno(v.errorNumber);
        }
        // The minimum keeps a rule from enlarging a request: with a limit of 10, a read of 4 bytes
        // still asks for 4.
        return FTarget->ReadAt(offset, buffer, v.shorten ? std::min(count, v.bytes) : count, bytesRead);
    }

    FileStatus WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* bytesWritten) override {
        const auto v = FInjector.NextCall(FileOperation::Write);
        if (v.fail) {
            *bytesWritten = 0;
            return FileStatus::FromErrno(v.errorNumber);
        }
        return FTarget->WriteAt(offset, buffer, v.shorten ? std::min(count, v.bytes) : count, bytesWritten);
    }

    FileStatus GetSize(uint64_t* size) override {
        // Only v.fail matters outside ReadAt and WriteAt; a shortening rule set on another
        // operation changes nothing there, yet still counts as injected.
        const auto v = FInjector.NextCall(FileOperation::GetSize);
        if (v.fail) return FileStatus::FromErrno(v.errorNumber);
        return FTarget->GetSize(size);
    }

    FileStatus SetSize(uint64_t size) override {
        const auto v = FInjector.NextCall(FileOperation::SetSize);
        if (v.fail) return FileStatus::FromErrno(v.errorNumber);
        return FTarget->SetSize(size);
    }

    FileStatus Flush() override {
        const auto v = FInjector.NextCall(FileOperation::Flush);
        if (v.fail) return FileStatus::FromErrno(v.errorNumber);
        return FTarget->Flush();
    }

    FileStatus TryLock(uint64_t offset, uint64_t count, bool* locked) override {
        const auto v = FInjector.NextCall(FileOperation::Lock);
        if (v.fail) {
            *locked = false;
            return FileStatus::FromErrno(v.errorNumber);
        }
        return FTarget->TryLock(offset, count, locked);
    }

    FileStatus Unlock(uint64_t offset, uint64_t count) override {
        const auto v = FInjector.NextCall(FileOperation::Unlock);
        if (v.fail) return FileStatus::FromErrno(v.errorNumber);
        return FTarget->Unlock(offset, count);
    }

private:
    // Held by reference, so the injector must outlive the files it hands out.
    FaultInjectionFileSystem& FInjector;
    std::unique_ptr<RandomAccessFile> FTarget;
};

}  // namespace

void FaultInjectionFileSystem::FailNth(FileOperation op, int n, int errorNumber, int times) {
    const int base = FCounts[size_t(op)];
    // Both ends are inclusive: after 2 counted calls, n = 3 and times = 2 give calls 5 to 6.
    FRules.push_back({op, base + n, base + n + times - 1, false, errorNumber, 0});
}

void FaultInjectionFileSystem::ShortenNth(FileOperation op, int n, size_t bytes, int times) {
    const int base = FCounts[size_t(op)];
    FRules.push_back({op, base + n, base + n + times - 1, true, 0, bytes});
}

// The counters keep running, so rules set later still start from the calls already made.
void FaultInjectionFileSystem::ClearFaults() { FRules.clear(); }

FaultInjectionFileSystem::Verdict FaultInjectionFileSystem::NextCall(FileOperation op) {
    // Counted before the rules are searched, so a failed call uses up its number and a retry gets
    // the next one.
    const int call = ++FCounts[size_t(op)];
    Verdict verdict;
    for (const Rule& rule : FRules) {
        if (rule.op != op || call < rule.first || call > rule.last) continue;
        ++FInjected;
        if (rule.shorten) {
            verdict.shorten = true;
            verdict.bytes = rule.bytes;
        } else {
            verdict.fail = true;
            verdict.errorNumber = rule.errorNumber;
        }
        // The earliest rule set wins; a later one that overlaps it has no effect on this call.
        break;
    }
    return verdict;
}

FileStatus FaultInjectionFileSystem::Open(const std::string& path, FileAccess access, unsigned share,
                                          std::unique_ptr<RandomAccessFile>* file) {
    // Cleared first, so every failure path leaves the caller with a null file.
    file->reset();
    const auto v = NextCall(FileOperation::Open);
    if (v.fail) return FileStatus::FromErrno(v.errorNumber);
    std::unique_ptr<RandomAccessFile> target;
    FileStatus st = FTarget.Open(path, access, share, &target);
    if (st.ok()) *file = std::make_unique<FaultInjectionFile>(*this, std::move(target));
    return st;
}

FileStatus FaultInjectionFileSystem::Create(const std::string& path, unsigned share,
                                            std::unique_ptr<RandomAccessFile>* file) {
    file->reset();
    // Creating shares the Open counter: after one Open, a Create is call 2.
    const auto v = NextCall(FileOperation::Open);
    if (v.fail) return FileStatus::FromErrno(v.errorNumber);
    std::unique_ptr<RandomAccessFile> target;
    FileStatus st = FTarget.Create(path, share, &target);
    if (st.ok()) *file = std::make_unique<FaultInjectionFile>(*this, std::move(target));
    return st;
}

}  // namespace platform
