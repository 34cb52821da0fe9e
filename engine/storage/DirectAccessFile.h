#pragma once
// TNEVInternalDBDirectAccessFile: an internal file of a size fixed at
// creation, read and written straight in the database file (bypassing the
// page cache and encryption). Its bytes are the targets of operating-system
// byte locks: it holds the active sessions list and each table's locks.
//
// Same 10-byte head as a transacted file, of which only byte 0 (10) and the
// size at offset 1 are set. File byte p lies in chain page (p + 10) div
// PageDataSize at data offset (p + 10) mod PageDataSize, i.e. at page offset
// (p + 10) mod PageDataSize + 40 of FFilePages[index].
//
// Byte 0 of the start page (the first byte of its page header) is the
// file-wide lock that serialises updates of the file between processes; it
// is never read, so page headers are read from their byte 1 on.

#include <cstdint>
#include <vector>

class TNEVDiskPageManager;

class TNEVInternalDBDirectAccessFile {
public:
    TNEVInternalDBDirectAccessFile(TNEVDiskPageManager* pageManager, uint16_t pageTypeID);

    // Adds the pages in the system session (encryption off), links them and
    // writes the head; they reach the file when the system session commits.
    void CreateFile(int32_t size);
    // Reads the size and collects the chain's pages.
    void OpenFile(int32_t startPageNo);
    // Every page linked from `startPageNo`, however many the size needs, read
    // from the page headers straight from the file (the pages are never
    // encrypted); for checks. 20155 for a page of another type, 30479 for a
    // chain that loops or is longer than the database.
    std::vector<int32_t> ChainPages(int32_t startPageNo);
    void CloseFile();
    // Removes every page of the chain in the system session; the file is closed.
    void DeleteFile(int32_t startPageNo);

    // The size stored in the head.
    int32_t GetSize();
    void ReadBuffer(void* buffer, int32_t count, int32_t position);
    void WriteBuffer(const void* buffer, int32_t count, int32_t position);

    bool LockFile();
    bool UnlockFile();
    bool LockByte(int32_t byteNo);
    bool UnlockByte(int32_t byteNo);
    bool IsByteLocked(int32_t byteNo);
    // True when a byte of the region is locked by somebody else; false for
    // byteCount <= 0.
    bool IsRegionLocked(int32_t byteNo, int32_t byteCount);

    int32_t StartPageNo() const { return FStartPageNo; }
    bool IsOpened() const { return FStartPageNo != -1; }
    // The usable size found by OpenFile (or set by CreateFile).
    int32_t FileSize() const { return FFileSize; }
    const std::vector<int32_t>& FilePages() const { return FFilePages; }
    // Chain page index and page offset of file byte `byteNo`.
    int32_t PageIndexOf(int32_t byteNo) const;
    uint16_t PageOffsetOf(int32_t byteNo) const;

private:
    void CheckOpened(const char* operation) const;
    // Page type and next page of a chain page, read from header byte 1 on.
    int32_t ReadNextPageNo(int32_t pageNo);
    void CheckRange(int32_t count, int32_t position, bool writing) const;

    TNEVDiskPageManager* LPageManager;
    uint16_t FPageTypeID;
    int32_t FStartPageNo = -1;
    int32_t FFileSize = 0;
    std::vector<int32_t> FFilePages;
};
