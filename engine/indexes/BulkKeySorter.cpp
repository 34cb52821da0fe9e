/*
 * Sorts more entries than memory should hold: batches are sorted and written to a temporary file
 * as runs, and a heap merge gives them back one at a time. Add fills FBuffer and FItems and spills
 * them when the budget is used up; the first Next calls Rewind, which sorts the remainder, narrows
 * the runs by merge passes and starts the last merge. Equal entries keep their order through three
 * things together: a stable sort, runs held in spill order, and the buffer read as the last run.
 * Once FMerging is set, the buffer must not change, since the last merge reads from it.
 */
#include "engine/indexes/BulkKeySorter.h"

#include <crypto++/aes.h>
#include <crypto++/modes.h>
#include <crypto++/osrng.h>

#include <algorithm>
#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "platform/File.h"
#include "platform/TemporaryFile.h"

namespace {

constexpr size_t kLengthBytes = 2;
constexpr size_t kPrefixBytes = 16;
constexpr size_t kMaxEntryBytes = 65535;

// Low byte first, as Add and Put write it: the bytes 0x2C 0x01 give 0x2C + 0x100 = 300.
uint16_t EntryLength(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

}  // namespace

// Reads one run block by block; `Entry` is its current entry (length
// prefix dropped), copied out when it crosses a block boundary. The reader
// of the unspilled buffer (no run) walks FItems instead.
struct TNEVBulkKeySorter::TNEVRunReader {
    bool Spilled = false;      // false: the reader of the unspilled buffer
    TNEVRun Run;
    int64_t Read = 0;          // bytes of the run consumed
    int64_t BlockNo = -1;      // block held in Block
    std::vector<uint8_t> Block;
    std::vector<uint8_t> Carried;  // an entry that crosses blocks
    size_t BufferIndex = 0;    // the unspilled buffer's next item
    const uint8_t* Entry = nullptr;
    size_t Size = 0;
    TNEVOrderPrefix Prefix;
};

TNEVBulkKeySorter::TNEVBulkKeySorter(TNEVCompare compare, bool encrypt, int64_t runBytes)
    : FCompare(std::move(compare)), FEncrypt(encrypt), FRunBytes(std::max<int64_t>(runBytes, kBlockBytes)) {
    FBuffer.reserve(size_t(FRunBytes));
}

TNEVBulkKeySorter::~TNEVBulkKeySorter() {
    // The cipher key leaves no trace in freed memory.
    if (!FKey.empty()) CryptoPP::SecureWipeArray(FKey.data(), FKey.size());
}

void TNEVBulkKeySorter::Add(const uint8_t* entry, size_t size, TNEVOrderPrefix prefix) {
    if (FMerging) NEVRaise(30631, "Bulk index load: entry added after the sort");
    if (size > kMaxEntryBytes) NEVRaise(30632, "Bulk index load: entry of %d bytes", int64_t(size));
    const int64_t used = int64_t(FBuffer.size() + FItems.size() * sizeof(TNEVItem));
    // The spill comes before the entry is stored. An empty buffer takes even an entry over the
    // budget: at 65536, an entry of 65535 bytes needs 65537 plus its item and still goes in.
    // Without the check on FItems it would first spill a run with nothing in it.
    if (used + int64_t(kLengthBytes + size + sizeof(TNEVItem)) > FRunBytes && !FItems.empty()) SpillBuffer();
    // Taken before the length bytes go in, so it points at them. An offset stays right when
    // FBuffer reallocates; a pointer would not.
    FItems.push_back({prefix, uint32_t(FBuffer.size())});
    FBuffer.push_back(uint8_t(size & 0xFF));
    FBuffer.push_back(uint8_t(size >> 8));
    FBuffer.insert(FBuffer.end(), entry, entry + size);
    ++FCount;
}

// Prefixes compare as unsigned numbers, High first, and the caller's comparison runs only when
// both tie. Zero without FCompare is a real tie, which SortBuffer and Before settle by arrival
// order.
int TNEVBulkKeySorter::Compare(const TNEVOrderPrefix& a, const uint8_t* aEntry, size_t aSize,
                               const TNEVOrderPrefix& b, const uint8_t* bEntry, size_t bSize) const {
    if (a.High != b.High) return a.High < b.High ? -1 : 1;
    if (a.Low != b.Low) return a.Low < b.Low ? -1 : 1;
    return FCompare ? FCompare(aEntry, aSize, bEntry, bSize) : 0;
}

void TNEVBulkKeySorter::SortBuffer() {
    const uint8_t* base = FBuffer.data();
    // Stable, so that equal entries keep the order they came in.
    std::stable_sort(FItems.begin(), FItems.end(), [&](const TNEVItem& a, const TNEVItem& b) {
        return Compare(a.Prefix, base + a.Offset + kLengthBytes, EntryLength(base + a.Offset), b.Prefix,
                       base + b.Offset + kLengthBytes, EntryLength(base + b.Offset)) < 0;
    });
}

// Writes one run block by block at the end of the file.
class TNEVBulkKeySorter::TNEVRunWriter {
public:
    // The run starts at the file's current end and is read back as consecutive blocks, so no other
    // writer may write until this one has finished.
    explicit TNEVRunWriter(TNEVBulkKeySorter& sorter) : LSorter(sorter), FBlock(size_t(kBlockBytes)) {
        FRun.FirstBlock = sorter.FBlocksWritten;
    }
    void Put(const TNEVOrderPrefix& prefix, const uint8_t* entry, size_t size) {
        uint8_t head[kLengthBytes + kPrefixBytes];
        head[0] = uint8_t(size & 0xFF);
        head[1] = uint8_t(size >> 8);
        for (int i = 0; i < 8; ++i) {
            head[kLengthBytes + i] = uint8_t(prefix.High >> (8 * i));
            head[kLengthBytes + 8 + i] = uint8_t(prefix.Low >> (8 * i));
        }
        PutBytes(head, sizeof head);
        PutBytes(entry, size);
    }
    // Call once, after the last Put. The tail is filled up with zeros because ReadBlock asks for
    // whole blocks, while FRun.Bytes leaves the padding out so that readers stop before it. A run
    // of 70000 bytes takes two blocks, the second with 4464 bytes of data and 61072 zeros.
    TNEVRun Finish() {
        if (FFilled > 0) {
            std::memset(FBlock.data() + FFilled, 0, FBlock.size() - FFilled);
            LSorter.WriteBlock(FBlock.data());
        }
        return FRun;
    }

private:
    // A piece may be split over blocks: with 65530 bytes filled, an 18-byte head puts 6 in this
    // block and 12 in the next.
    void PutBytes(const uint8_t* bytes, size_t count) {
        while (count > 0) {
            const size_t part = std::min(count, FBlock.size() - FFilled);
            std::memcpy(FBlock.data() + FFilled, bytes, part);
            FFilled += part, bytes += part, count -= part;
            FRun.Bytes += int64_t(part);
            if (FFilled == FBlock.size()) {
                LSorter.WriteBlock(FBlock.data());
                FFilled = 0;
            }
        }
    }

    TNEVBulkKeySorter& LSorter;
    std::vector<uint8_t> FBlock;
    size_t FFilled = 0;
    TNEVRun FRun;
};

// The first spill makes the file and the key, so a load that fits the budget needs neither. The
// key then stays the same, as earlier runs must still decrypt during the merge.
void TNEVBulkKeySorter::SpillBuffer() {
    if (!FFile) {
        std::string name;
        if (!platform::CreateTemporaryFile("NEV", &FFile, &name).ok())
            NEVRaise(10104, "Cannot create file. FileName = %s", name.empty() ? std::string("NEV") : name);
        if (FEncrypt) {
            FKey.resize(CryptoPP::AES::MAX_KEYLENGTH);
            CryptoPP::AutoSeededRandomPool().GenerateBlock(FKey.data(), FKey.size());
        }
    }
    SortBuffer();
    TNEVRunWriter writer(*this);
    for (const TNEVItem& item : FItems) {
        const uint8_t* at = FBuffer.data() + item.Offset;
        writer.Put(item.Prefix, at + kLengthBytes, EntryLength(at));
    }
    const TNEVRun run = writer.Finish();
    FRuns.push_back(run);
    FBuffer.clear();
    FItems.clear();
}

void TNEVBulkKeySorter::CryptBlock(int64_t blockNo, uint8_t* block) const {
    // Counter mode: the block's own counter start makes every block
    // readable on its own; encryption and decryption are the same.
    uint8_t iv[CryptoPP::AES::BLOCKSIZE] = {};
    // A block spans 65536 / 16 = 4096 counter values, so block 3 starts at 12288 and block 4 at
    // 16384. Counter mode must not use a value twice under one key; this holds because WriteBlock
    // moves to a new block number after each write.
    const uint64_t counter = uint64_t(blockNo) * uint64_t(kBlockBytes / CryptoPP::AES::BLOCKSIZE);
    // Big-endian in the last 8 bytes, the way the cipher counts up: counter 4096 sets iv[14] to
    // 0x10.
    for (int i = 0; i < 8; ++i) iv[8 + i] = uint8_t(counter >> (56 - 8 * i));
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption cipher(FKey.data(), FKey.size(), iv);
    cipher.ProcessData(block, block, size_t(kBlockBytes));
}

void TNEVBulkKeySorter::WriteBlock(const uint8_t* block) {
    const int64_t blockNo = FBlocksWritten;
    const uint8_t* data = block;
    std::vector<uint8_t> sealed;
    if (FEncrypt) {
        sealed.assign(block, block + kBlockBytes);
        CryptBlock(blockNo, sealed.data());
        data = sealed.data();
    }
    size_t written = 0;
    // A short write is a failure even with a good status, and FBlocksWritten moves on only after a
    // full one.
    const platform::FileStatus status = FFile->WriteAt(uint64_t(blockNo * kBlockBytes), data, size_t(kBlockBytes), &written);
    if (!status.ok() || written != size_t(kBlockBytes))
        NEVRaiseOS(status.code, 30642, "Cannot write temporary file of index load: %s",
                   status.ok() ? std::string("short write") : status.message);
    ++FBlocksWritten;
}

void TNEVBulkKeySorter::ReadBlock(int64_t blockNo, uint8_t* block) {
    size_t read = 0;
    const platform::FileStatus status = FFile->ReadAt(uint64_t(blockNo * kBlockBytes), block, size_t(kBlockBytes), &read);
    if (!status.ok() || read != size_t(kBlockBytes))
        NEVRaiseOS(status.code, 30643, "Cannot read temporary file of index load: %s",
                   status.ok() ? std::string("short read") : status.message);
    if (FEncrypt) CryptBlock(blockNo, block);
}

bool TNEVBulkKeySorter::AdvanceReader(TNEVRunReader& reader) {
    if (!reader.Spilled) {
        if (reader.BufferIndex >= FItems.size()) return false;
        const TNEVItem& item = FItems[reader.BufferIndex++];
        const uint8_t* at = FBuffer.data() + item.Offset;
        reader.Entry = at + kLengthBytes;
        reader.Size = EntryLength(at);
        reader.Prefix = item.Prefix;
        return true;
    }
    if (reader.Read >= reader.Run.Bytes) return false;
    // Copies `count` bytes of the run from the current place, block by block.
    auto take = [&](uint8_t* out, size_t count) {
        while (count > 0) {
            const int64_t blockNo = reader.Run.FirstBlock + reader.Read / kBlockBytes;
            // BlockNo starts at -1, so the first take loads a block; later entries in the same
            // block need no further read.
            if (blockNo != reader.BlockNo) {
                ReadBlock(blockNo, reader.Block.data());
                reader.BlockNo = blockNo;
            }
            const size_t inBlock = size_t(reader.Read % kBlockBytes);
            const size_t part = std::min(count, size_t(kBlockBytes) - inBlock);
            std::memcpy(out, reader.Block.data() + inBlock, part);
            out += part, count -= part;
            reader.Read += int64_t(part);
        }
    };
    uint8_t head[kLengthBytes + kPrefixBytes];
    take(head, sizeof head);
    reader.Size = EntryLength(head);
    reader.Prefix = {};
    for (int i = 0; i < 8; ++i) {
        reader.Prefix.High |= uint64_t(head[kLengthBytes + i]) << (8 * i);
        reader.Prefix.Low |= uint64_t(head[kLengthBytes + 8 + i]) << (8 * i);
    }
    // Entry points into Carried even when the entry lies within one block, so it does not depend
    // on what Block holds. At least one byte is kept so that an empty entry has a non-null
    // pointer.
    reader.Carried.resize(std::max<size_t>(reader.Size, 1));
    take(reader.Carried.data(), reader.Size);
    reader.Entry = reader.Carried.data();
    return true;
}

bool TNEVBulkKeySorter::Before(size_t readerA, size_t readerB) const {
    const TNEVRunReader& a = *FReaders[readerA];
    const TNEVRunReader& b = *FReaders[readerB];
    const int result = Compare(a.Prefix, a.Entry, a.Size, b.Prefix, b.Entry, b.Size);
    // Equal entries leave the earlier run (the earlier entries) first.
    return result < 0 || (result == 0 && readerA < readerB);
}

// Reader numbers follow the order of `runs`, with the buffer last because it holds the entries
// added latest; Before relies on this to break ties. A reader without an entry, such as that of an
// empty buffer, stays out of the heap.
void TNEVBulkKeySorter::StartMerge(const std::vector<TNEVRun>& runs, bool withBuffer) {
    FReaders.clear();
    FHeap.clear();
    FLastReader = SIZE_MAX;
    for (const TNEVRun& run : runs) {
        auto reader = std::make_unique<TNEVRunReader>();
        reader->Spilled = true;
        reader->Run = run;
        reader->Block.resize(size_t(kReadBytes));
        FReaders.push_back(std::move(reader));
    }
    if (withBuffer) FReaders.push_back(std::make_unique<TNEVRunReader>());  // the unspilled buffer, last
    for (size_t i = 0; i < FReaders.size(); ++i)
        if (AdvanceReader(*FReaders[i])) FHeap.push_back(i);
    // A min-heap: std::push_heap keeps the greatest first, so the order is inverted.
    auto after = [this](size_t a, size_t b) { return Before(b, a); };
    std::make_heap(FHeap.begin(), FHeap.end(), after);
}

// The reader given out stays outside the heap until the following call. Its entry changes when it
// advances, which would break the heap's order from inside, and the delay keeps the returned bytes
// valid in the meantime.
TNEVBulkKeySorter::TNEVRunReader* TNEVBulkKeySorter::NextMerged() {
    auto after = [this](size_t a, size_t b) { return Before(b, a); };
    if (FLastReader != SIZE_MAX) {
        // The entry given last is done with: its reader moves on.
        if (AdvanceReader(*FReaders[FLastReader])) {
            FHeap.push_back(FLastReader);
            std::push_heap(FHeap.begin(), FHeap.end(), after);
        }
        FLastReader = SIZE_MAX;
    }
    if (FHeap.empty()) return nullptr;
    std::pop_heap(FHeap.begin(), FHeap.end(), after);
    FLastReader = FHeap.back();
    FHeap.pop_back();
    return FReaders[FLastReader].get();
}

void TNEVBulkKeySorter::Rewind() {
    if (FMerging) NEVRaise(30633, "Bulk index load: sorted twice");
    FMerging = true;
    SortBuffer();
    // Passes over the file merge groups of neighbouring runs into one until
    // one merge of every run and the buffer is narrow enough; groups keep
    // their order, so equal entries keep theirs.
    while (FRuns.size() + 1 > kMergeWidth) {
        std::vector<TNEVRun> merged;
        for (size_t first = 0; first < FRuns.size(); first += kMergeWidth) {
            const size_t end = std::min(FRuns.size(), first + kMergeWidth);
            StartMerge(std::vector<TNEVRun>(FRuns.begin() + std::ptrdiff_t(first), FRuns.begin() + std::ptrdiff_t(end)),
                       false);
            TNEVRunWriter writer(*this);
            while (const TNEVRunReader* reader = NextMerged()) writer.Put(reader->Prefix, reader->Entry, reader->Size);
            merged.push_back(writer.Finish());
        }
        // Replaced only after the whole pass, as later groups still take their runs from FRuns.
        FRuns = std::move(merged);
    }
    StartMerge(FRuns, true);
}

// Starts the merge itself if Rewind was not called, and keeps returning false after the end.
bool TNEVBulkKeySorter::Next(const uint8_t*& entry, size_t& size) {
    if (!FMerging) Rewind();
    const TNEVRunReader* reader = NextMerged();
    if (!reader) return false;
    entry = reader->Entry;
    size = reader->Size;
    return true;
}
