#pragma once
// TNEVInternalDBTransactedAccessFile: an internal file kept in a chain of
// pages linked through the page header's NextPageNo, read and written
// through the page cache with the session isolation of the page manager
// (the changes reach the file when the session commits). It holds the
// system directory, the table list, and each table's metadata and
// most-updated data.
//
// The data area of the first page starts with a 10-byte head:
//
//   data offset  size  meaning
//   0            1     10: offset of the file's first byte in the first page's data
//   1            4     stored size: bytes stored (after compression)
//   5            4     decompressed size: size of the file's content
//   9            1     compression algorithm of the stored bytes (0 none, 1 zlib, 2 bzip2, 3 PPM)
//
// The stored bytes follow at data offset 10 of the first page and continue at
// data offset 0 of each following page. A stored size s occupies
// ceil((s + 10) / PageDataSize) pages (one page for s = 0); a chain cut short
// by a shrink may be followed by pages that are no longer linked.
//
// Every chain walk is bounded by the database's page count, so a damaged
// chain that loops is reported (30479) instead of walked forever.

#include <cstdint>
#include <functional>
#include <vector>

class TNEVDiskPageManager;

// Offset of the file's bytes in the first page's data, and the head fields.
inline constexpr int32_t kNEVInternalFileHeadSize = 10;

class TNEVInternalDBTransactedAccessFile {
public:
    TNEVInternalDBTransactedAccessFile(TNEVDiskPageManager* pageManager, uint16_t pageTypeID);

    // Adds the first page in the session and writes an empty head.
    void CreateFile(int32_t sessionID);
    // Takes the start page (-1 leaves the file as it was).
    void OpenFile(int32_t startPageNo);
    void CloseFile() { FStartPageNo = -1; }
    // Removes every page of the chain in the session; the file is closed.
    void DeleteFile(int32_t sessionID, int32_t startPageNo = -1);
    // Every page of the chain from the start page (-1: the file's own), in
    // chain order.
    std::vector<int32_t> ChainPages(int32_t sessionID, int32_t startPageNo = -1);

    void GetFileSize(int32_t sessionID, bool synchronizeAllowed, int32_t& size, bool& fileWasChanged,
                     uint8_t& compressionAlgorithm, int32_t& decompressedSize);
    // The decompressed size.
    int32_t GetSize(int32_t sessionID);
    // Adjusts the chain to a stored size and writes the head.
    void SetFileSize(int32_t sessionID, int32_t newSize, uint8_t compressionAlgorithm, int32_t decompressedSize);
    // Reads the first `count` bytes of the content (decompressing when needed).
    void ReadFile(int32_t sessionID, void* buffer, bool synchronizeAllowed, int32_t count);
    // The whole content; sizes the head cannot be right about are refused
    // (30388) before anything is allocated.
    std::vector<uint8_t> ReadAll(int32_t sessionID, bool synchronizeAllowed);
    // Replaces the whole content by `count` bytes, compressed with `algorithm`
    // (0 = stored as is) at `compressionMode`.
    void WriteFile(int32_t sessionID, const void* buffer, int compressionMode, uint8_t algorithm, int32_t count);
    // The file-wide lock: byte 0 of the start page.
    bool LockFile();
    bool UnlockFile();
    // Rebuilds a damaged head page: fresh page header of the file's type and
    // an empty head (the page-type check is off while it is got).
    void InitFileHeader(int32_t sessionID);

    int32_t StartPageNo() const { return FStartPageNo; }
    bool IsOpened() const { return FStartPageNo != -1; }
    // Kept without a caller: the page type the file's pages carry, set at construction.
    uint16_t PageTypeID() const { return FPageTypeID; }
    // Pages a stored size occupies.
    int32_t PagesFor(int64_t storedSize) const;

private:
    // Hands `needed` bytes of the chain (from after the head) to `take`, page by page.
    void ReadChain(int32_t sessionID, bool synchronizeAllowed, const std::function<void(const uint8_t*, size_t)>& take,
                   int64_t needed, int32_t decompressedSize, int32_t count, int32_t storedSize);
    // The first `needed` bytes of the chain in a buffer that grows as pages are read.
    std::vector<uint8_t> ReadGrowing(int32_t sessionID, bool synchronizeAllowed, int64_t needed,
                                     int32_t decompressedSize, int32_t count, int32_t storedSize);
    // The whole content of a compressed file, decompressed.
    std::vector<uint8_t> ReadDecompressed(int32_t sessionID, bool synchronizeAllowed, uint8_t algorithm,
                                          int32_t storedSize, int32_t decompressedSize, int32_t count);
    void CheckOpened(const char* operation) const;
    // The page after `pageNo` in the chain (-1 at the end).
    int32_t NextPageOf(int32_t sessionID, int32_t pageNo, bool synchronizeAllowed);
    void CheckChainLength(int64_t hops) const;

    TNEVDiskPageManager* LPageManager;
    uint16_t FPageTypeID;
    int32_t FStartPageNo = -1;
};
