#pragma once
// TNEVBulkKeySorter: sorts the entries of one index being bulk loaded with
// bounded memory. Entries are byte strings of any length (at most 65535
// bytes), each with an order prefix of two 64-bit numbers: entries sort by
// their prefixes, and entries of equal prefixes by the caller's comparison
// (without one, they keep the order they came in). A caller whose prefix
// tells the whole order (keys of one integer part) sorts without a call per
// comparison.
//
// Entries gather in a run buffer of FRunBytes (1 MiB: a conversion sorts six
// indexes at once beside its page cache); a full buffer is sorted and
// spilled as one run to a temporary file that nothing outlives
// (platform/TemporaryFile.h). Reading merges the runs (and the last,
// unspilled buffer) through one read buffer per run, at most kMergeWidth at
// once (more runs are merged in groups first, by passes over the file), so
// the memory stays FRunBytes plus kMergeWidth x kReadBytes, however many
// entries there are.
//
// The temporary file is a sequence of kBlockBytes blocks; a run starts on a
// block boundary and is a sequence of entries, each a 16-bit little-endian
// length, its prefix (two 64-bit numbers, little-endian) and its bytes. With `encrypt` (the index belongs to an encrypted
// database) every block is encrypted with AES-256 in counter mode under a
// key drawn at random for this sorter and held only in its memory, the
// block number as the counter's start: the clear keys never reach the disk.
//
// Life: Add entries, then Rewind once and Next until it returns false.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class RandomAccessFile;
}

class TNEVBulkKeySorter {
public:
    // Negative, zero or positive as entry a sorts before, with or after b
    // (entries of equal prefixes).
    using TNEVCompare = std::function<int(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize)>;
    struct TNEVOrderPrefix {
        uint64_t High = 0;
        uint64_t Low = 0;
    };

    static constexpr int64_t kDefaultRunBytes = 1 << 20;
    static constexpr int64_t kBlockBytes = 64 << 10;
    static constexpr int64_t kReadBytes = kBlockBytes;
    // Runs merged at once (each with its read buffer); more runs are first
    // merged in groups by passes over the file.
    static constexpr size_t kMergeWidth = 16;

    // `compare` may be empty: the prefixes then tell the order.
    TNEVBulkKeySorter(TNEVCompare compare, bool encrypt, int64_t runBytes = kDefaultRunBytes);
    ~TNEVBulkKeySorter();
    TNEVBulkKeySorter(const TNEVBulkKeySorter&) = delete;
    TNEVBulkKeySorter& operator=(const TNEVBulkKeySorter&) = delete;

    // 20296 for an entry over 65535 bytes; 10104 when no temporary file can
    // be made, 10105 when it cannot be written or read (with the system's reason).
    void Add(const uint8_t* entry, size_t size, TNEVOrderPrefix prefix);
    // An entry of prefix zero (its order is the comparison's alone).
    void Add(const uint8_t* entry, size_t size) { Add(entry, size, TNEVOrderPrefix{0, 0}); }
    int64_t Count() const { return FCount; }
    // Runs spilled so far (the buffer in memory not counted).
    size_t SpilledRuns() const { return FRuns.size(); }

    // Ends adding and starts the merge.
    void Rewind();
    // The next entry in order (valid until the next call); false at the end.
    bool Next(const uint8_t*& entry, size_t& size);

private:
    // A spilled run: its first block and its bytes (entries with their lengths).
    struct TNEVRun {
        int64_t FirstBlock = 0;
        int64_t Bytes = 0;
    };
    struct TNEVRunReader;
    class TNEVRunWriter;

    // An entry of the run being gathered: its prefix and where its length
    // and bytes start in FBuffer.
    struct TNEVItem {
        TNEVOrderPrefix Prefix;
        uint32_t Offset;
    };
    int Compare(const TNEVOrderPrefix& a, const uint8_t* aEntry, size_t aSize, const TNEVOrderPrefix& b,
                const uint8_t* bEntry, size_t bSize) const;
    void SortBuffer();
    void SpillBuffer();
    void WriteBlock(const uint8_t* block);
    void ReadBlock(int64_t blockNo, uint8_t* block);
    void CryptBlock(int64_t blockNo, uint8_t* block) const;
    bool Before(size_t readerA, size_t readerB) const;
    // A merge of `runs` (and of the unspilled buffer, last, withBuffer).
    void StartMerge(const std::vector<TNEVRun>& runs, bool withBuffer);
    // The reader with the merge's next entry; nullptr at the end.
    TNEVRunReader* NextMerged();
    bool AdvanceReader(TNEVRunReader& reader);

    TNEVCompare FCompare;
    bool FEncrypt;
    int64_t FRunBytes;
    int64_t FCount = 0;

    // The run being gathered: the entries' bytes back to back, and the
    // items (sorted in place of the entries).
    std::vector<uint8_t> FBuffer;
    std::vector<TNEVItem> FItems;
    std::vector<uint8_t> FKey;  // the cipher key, when encrypting

    std::unique_ptr<platform::RandomAccessFile> FFile;
    int64_t FBlocksWritten = 0;
    std::vector<TNEVRun> FRuns;

    // The merge: one reader per run (the last one reads FBuffer), kept as a
    // heap of reader numbers, smallest entry first.
    std::vector<std::unique_ptr<TNEVRunReader>> FReaders;
    std::vector<size_t> FHeap;
    bool FMerging = false;
    size_t FLastReader = SIZE_MAX;  // the reader whose entry Next gave last
};
