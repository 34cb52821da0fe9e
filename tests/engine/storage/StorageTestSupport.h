#pragma once
// Helpers of the storage tests: expecting an engine error by code and text,
// raw reads and writes of a database file, and databases with a given number
// of used pages.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/NEVErrorExpect.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"
#include "tests/TempDir.h"

namespace storage_test {

inline std::string ReadBytes(const std::string& path, int64_t offset, size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string bytes(count, '\0');
    in.read(bytes.data(), std::streamsize(count));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

inline void WriteBytes(const std::string& path, int64_t offset, const void* data, size_t count) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(offset);
    out.write(static_cast<const char*>(data), std::streamsize(count));
}

template <typename T>
T ReadValue(const std::string& path, int64_t offset) {
    T value{};
    const std::string bytes = ReadBytes(path, offset, sizeof value);
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

template <typename T>
void WriteValue(const std::string& path, int64_t offset, T value) {
    WriteBytes(path, offset, &value, sizeof value);
}

inline TNEVDBHeader ReadHeader(const std::string& path, int64_t at = 0) { return ReadValue<TNEVDBHeader>(path, at); }

// Offsets of header fields.
inline constexpr int64_t kVersionAt = 18;
inline constexpr int64_t kTotalPageCountAt = 30;
inline constexpr int64_t kLastUsedPageNoAt = 34;
inline constexpr int64_t kStateAt = 38;
inline constexpr int64_t kWriteChangesStateAt = 42;
inline constexpr int64_t kEncryptedAt = 43;

// Creates a database file and adds pages in the system session until
// `lastUsedPageNo` is reached; pages are committed with `pageType`.
inline void AddCommittedPages(TNEVDiskPageManager& pm, int32_t lastUsedPageNo, uint16_t pageType = ptTableRecord) {
    while (pm.DBHeader()->LastUsedPageNo < lastUsedPageNo) {
        TNEVPageGuard page = pm.AddPageGuarded(kNEVSystemSessionID, pageType);
    }
    pm.ApplyChanges(kNEVSystemSessionID);
}

// Shortened lock retries, so that a refused lock fails fast.
inline void FastLocks(TNEVDiskPageManager& pm) { pm.SetLockRetry(2, 1); }

}  // namespace storage_test
