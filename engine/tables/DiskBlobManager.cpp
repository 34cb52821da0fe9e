/*
 * Moves BLOB values between record buffers, an in-memory cache and the pages that store them. A
 * record's slot holds a reference to the stored value followed by a cache handle. Reading follows
 * the reference to a small-page entry or to large-BLOB pages and fills a cache entry; setting a
 * value fills a cache entry marked Modified, and WriteBlob later deletes the old stored value,
 * stores the new one and updates the reference. Small pages and the BLOB page index must change
 * together. Separate read paths bypass the cache and decode straight from the pages.
 */
#include "engine/tables/DiskBlobManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/NEVCompressedBLOBStream.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVStream.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/BlobLargePages.h"
#include "engine/tables/BlobSmallPage.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordManager.h"

namespace {

constexpr int32_t kHandleOffset = 6;  // in the 10-byte memory slot, after the reference

// The kind of "Cannot read BLOB field value" after `cause`: a failure of
// the system or of memory keeps its kind; anything else met reading the
// value's pages is damage.
platform::ErrorKind BlobReadFailureKind(const ENEVException& cause) {
    const platform::ErrorKind kind = cause.Kind();
    return kind == platform::ErrorKind::IO || kind == platform::ErrorKind::OutOfMemory ? kind
                                                                                      : platform::ErrorKind::Damaged;
}

}  // namespace

TNEVDiskBlobManager::TNEVDiskBlobManager(TNEVPageManager& pageManager, TNEVBaseRecordManager& recordManager,
                                         TNEVBaseFieldManager& fieldManager)
    : LPageManager(pageManager),
      LFieldManager(fieldManager),
      LRecordManager(recordManager),
      FBlobPageIndex(std::make_unique<TNEVBTreeBlobPageIndex>(pageManager)) {}

TNEVDiskBlobManager::~TNEVDiskBlobManager() = default;

// Cache entries live in the manager, not in the record buffers, so every buffer must have had its
// BLOB fields cleared or written before this call; one entry left over raises 20150.
void TNEVDiskBlobManager::CheckBlobCacheReleased() const {
    if (!FBlobCacheList.empty()) NEVRaise(20150, "Blob cache not released");
}

// ---- metadata ----

void TNEVDiskBlobManager::LoadMetadata(TNEVStream& stream) {
    int32_t rootPageNo = -1;
    stream.ReadBufferExact(&rootPageNo, 4, mscBlobPageIndexRoot);
    FBlobPageIndex->OpenIndex(rootPageNo);
}

void TNEVDiskBlobManager::SaveMetadata(TNEVStream& stream) const {
    // The root page number is the whole of this metadata. LoadMetadata reads back the same 4
    // bytes, so the two must change together.
    const int32_t rootPageNo = FBlobPageIndex->RootPageNo();
    stream.WriteBufferExact(&rootPageNo, 4, NEVWriteCode(mscBlobPageIndexRoot));
}

void TNEVDiskBlobManager::CreateBlobPageIndex() { FBlobPageIndex->CreateIndex(kNEVSystemSessionID); }

// ---- fields and cache handles ----

const TNEVFieldDef& TNEVDiskBlobManager::BlobField(int32_t fieldNo) const {
    const TNEVFieldDefs& defs = LFieldManager.FieldDefs();
    // FieldSlot passes through this check, so a wrong field number raises instead of letting a
    // reference or handle be written over another field's memory.
    if (fieldNo < 0 || fieldNo >= defs.GetCount()) NEVRaise(20282, "Field #%d not found", fieldNo);
    const TNEVFieldDef& def = defs.GetFieldDef(fieldNo);
    if (!def.IsBlob()) NEVRaise(20283, "Field '%s' is not a BLOB field", def.Name());
    return def;
}

uint8_t* TNEVDiskBlobManager::FieldSlot(uint8_t* recordBuffer, int32_t fieldNo) const {
    return recordBuffer + BlobField(fieldNo).MemoryOffset();
}

const uint8_t* TNEVDiskBlobManager::FieldSlot(const uint8_t* recordBuffer, int32_t fieldNo) const {
    return recordBuffer + BlobField(fieldNo).MemoryOffset();
}

uint32_t TNEVDiskBlobManager::CacheHandle(const uint8_t* recordBuffer, int32_t fieldNo) const {
    uint32_t handle;
    // Bytes 0 to 5 of the slot are the reference and 6 to 9 the handle. The copy avoids a 32-bit
    // access at an address that need not be aligned.
    std::memcpy(&handle, FieldSlot(recordBuffer, fieldNo) + kHandleOffset, 4);
    return handle;
}

void TNEVDiskBlobManager::SetCacheHandle(uint8_t* recordBuffer, int32_t fieldNo, uint32_t handle) const {
    std::memcpy(FieldSlot(recordBuffer, fieldNo) + kHandleOffset, &handle, 4);
}

TNEVDiskBLOBCache* TNEVDiskBlobManager::FindBlobCache(const uint8_t* recordBuffer, int32_t fieldNo) const {
    const uint32_t handle = CacheHandle(recordBuffer, fieldNo);
    if (handle == 0) return nullptr;
    // The list owns the entry. The returned pointer is good only until the entry is dropped, which
    // CreateBlobCache also does when called again for the same field.
    const auto it = FBlobCacheList.find(handle);
    return it == FBlobCacheList.end() ? nullptr : it->second.get();
}

TNEVDiskBLOBCache& TNEVDiskBlobManager::CreateBlobCache(uint8_t* recordBuffer, int32_t fieldNo) {
    // A slot has room for one handle. Without this the previous entry would stay in the list with
    // no buffer naming it, and CheckBlobCacheReleased would raise.
    DropBlobCache(recordBuffer, fieldNo);
    // Handles are never 0 and never one still in use.
    do {
        ++FLastHandle;
    } while (FLastHandle == 0 || FBlobCacheList.count(FLastHandle));
    auto& entry = FBlobCacheList[FLastHandle];
    entry = std::make_unique<TNEVDiskBLOBCache>();
    SetCacheHandle(recordBuffer, fieldNo, FLastHandle);
    return *entry;
}

void TNEVDiskBlobManager::DropBlobCache(uint8_t* recordBuffer, int32_t fieldNo) {
    const uint32_t handle = CacheHandle(recordBuffer, fieldNo);
    if (handle != 0) FBlobCacheList.erase(handle);
    SetCacheHandle(recordBuffer, fieldNo, 0);
}

void TNEVDiskBlobManager::ClearBlobInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo, bool forceClear) {
    const TNEVDiskBLOBCache* cache = FindBlobCache(recordBuffer, fieldNo);
    // A modified entry is the only place holding a value not yet written, so it goes only when the
    // caller forces it.
    if (cache && cache->Modified && !forceClear) return;
    DropBlobCache(recordBuffer, fieldNo);
}

void TNEVDiskBlobManager::ClearBlobsInRecordBuffer(uint8_t* recordBuffer, bool forceClear) {
    const TNEVFieldDefs& defs = LFieldManager.FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (defs.GetFieldDef(i).IsBlob()) ClearBlobInRecordBuffer(recordBuffer, i, forceClear);
}

bool TNEVDiskBlobManager::HasBlobFields() const {
    const TNEVFieldDefs& defs = LFieldManager.FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (defs.GetFieldDef(i).IsBlob()) return true;
    return false;
}

// ---- stored values ----

bool TNEVDiskBlobManager::IsLargeBlobReference(int32_t sessionID, const TNEVPageItemID& reference) {
    // Three cases: the large item number is decisive, other numbers mean a small entry, and the
    // ambiguous number 255 could be either, so the page itself is examined. For 255 the answer is
    // a guess, and callers have to be ready for the other form.
    if (reference.PageItemNo == kNEVLargeBlobItemNo) return true;
    if (reference.PageItemNo != kNEVAmbiguousBlobItemNo) return false;
    try {
        return TNEVLargeBlobPages(LPageManager).LooksLarge(sessionID, reference.PageNo);
    } catch (const ENEVException&) {
        // A page that cannot be examined counts as small here. The error is not lost for good,
        // since the caller's own access to the page follows.
        return false;
    }
}

void TNEVDiskBlobManager::LoadSmall(int32_t sessionID, const TNEVPageItemID& reference, TNEVDiskBLOBCache& cache) {
    // The guard holds the page until the function ends, because both the view and the entry's
    // bytes point into it.
    TNEVPageGuard page = NEVGetBlobPage(LPageManager, sessionID, reference.PageNo, 20280);
    const TNEVSmallBlobPage view(page.get());
    const int32_t entry = view.FindEntry(reference.PageItemNo);
    if (entry < 0) NEVRaise(30741, "Cannot find blob field");
    const TNEVBlobHeader header = view.EntryHeader(entry);
    // FindEntry has already checked StoredSize against the page data, but nothing on that walk
    // looks at these two numbers.
    if (header.NumBlocks < 0 || header.UncompressedSize < 0)
        NEVRaise(30754, "Invalid BLOB page. PageNo=%d, Offset=%d", reference.PageNo, entry);
    TNEVMemPtr data;
    if (header.StoredSize > 0) {
        data = NEVAllocUninitializedBuffer(uint64_t(header.StoredSize));
        std::memcpy(data.get(), view.EntryData(entry), size_t(header.StoredSize));
    }
    // The cache is filled only after every step that can raise. A failed read therefore leaves it
    // as it was, and LoadValue can try the other form on the same entry.
    cache.NumBlocks = header.NumBlocks;
    cache.UncompressedSize = header.UncompressedSize;
    cache.StoredSize = header.StoredSize;
    cache.BlobData = std::move(data);
    cache.Modified = false;
}

void TNEVDiskBlobManager::LoadLarge(int32_t sessionID, int32_t firstPageNo, TNEVDiskBLOBCache& cache) {
    // Read into a local buffer first for the same reason as in LoadSmall: on failure the cache
    // entry stays unchanged for a second attempt.
    TNEVMemPtr data;
    const TNEVBlobHeader header = TNEVLargeBlobPages(LPageManager).Read(sessionID, firstPageNo, data);
    cache.NumBlocks = header.NumBlocks;
    cache.UncompressedSize = header.UncompressedSize;
    cache.StoredSize = header.StoredSize;
    cache.BlobData = std::move(data);
    cache.Modified = false;
}

void TNEVDiskBlobManager::LoadValue(int32_t sessionID, const TNEVPageItemID& reference, TNEVDiskBLOBCache& cache) {
    if (reference.PageItemNo == kNEVLargeBlobItemNo) return LoadLarge(sessionID, reference.PageNo, cache);
    if (reference.PageItemNo != kNEVAmbiguousBlobItemNo) return LoadSmall(sessionID, reference, cache);
    // Item 255: the likelier form first, then the other.
    const bool large = IsLargeBlobReference(sessionID, reference);
    try {
        large ? LoadLarge(sessionID, reference.PageNo, cache) : LoadSmall(sessionID, reference, cache);
    } catch (const ENEVException&) {
        // If this attempt fails too, its exception is the one the caller sees; the first one is
        // dropped.
        large ? LoadSmall(sessionID, reference, cache) : LoadLarge(sessionID, reference.PageNo, cache);
    }
}

void TNEVDiskBlobManager::DeleteSmall(int32_t sessionID, const TNEVPageItemID& reference) {
    TNEVPageGuard page = NEVGetBlobPage(LPageManager, sessionID, reference.PageNo, 20280);
    TNEVSmallBlobPage view(page.get());
    const int32_t entry = view.FindEntry(reference.PageItemNo);
    if (entry < 0) NEVRaise(20171, "Cannot find blob field");
    // The size includes the 22-byte header, matching what WriteSmall reported to the page index:
    // 100 stored bytes were added as 122 and are taken off as 122.
    const int32_t size = view.DeleteEntry(entry);
    // Asked while the page is still held; after the release below the view must not be used.
    const bool empty = view.EntryCount() == 0;
    page.Release();
    if (empty) LPageManager.RemovePage(sessionID, reference.PageNo);
    FBlobPageIndex->DeleteBlob(sessionID, size, reference.PageNo);
}

void TNEVDiskBlobManager::DeleteValue(int32_t sessionID, const TNEVPageItemID& reference) {
    if (reference.PageItemNo == kNEVLargeBlobItemNo) return TNEVLargeBlobPages(LPageManager).Delete(sessionID, reference.PageNo);
    if (reference.PageItemNo != kNEVAmbiguousBlobItemNo) return DeleteSmall(sessionID, reference);
    // The same test and order of attempts as in LoadValue, so for item 255 deleting starts with
    // the form that reading starts with.
    const bool large = IsLargeBlobReference(sessionID, reference);
    try {
        large ? TNEVLargeBlobPages(LPageManager).Delete(sessionID, reference.PageNo) : DeleteSmall(sessionID, reference);
    } catch (const ENEVException&) {
        large ? DeleteSmall(sessionID, reference) : TNEVLargeBlobPages(LPageManager).Delete(sessionID, reference.PageNo);
    }
}

TNEVPageItemID TNEVDiskBlobManager::WriteSmall(int32_t sessionID, const TNEVDiskBLOBCache& cache) {
    // The narrowing cast relies on the caller: WriteBlob comes here only for values judged small,
    // and has by then loaded the bytes into BlobData.
    const int32_t entrySize = int32_t(cache.StoredSize) + kNEVBlobHeaderSize;
    int32_t pageNo = -1;
    TNEVPageGuard page;
    if (FBlobPageIndex->FindPageForNewBlob(sessionID, entrySize, pageNo))
        page = NEVGetBlobPage(LPageManager, sessionID, pageNo, 20280);
    else
        page = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
    // A newly added page gets its number from the page manager, so it is taken from the page. It
    // is copied here because it is still needed after the page is released.
    pageNo = page->PageNo();
    TNEVSmallBlobPage view(page.get());
    // The index only suggests a page; the page's own entries decide. AddEntry would refuse as
    // well, but checking here puts the space recorded in the index into the message, so a
    // disagreement between the two is visible.
    if (!view.Fits(cache.StoredSize))
        view.RaisePageFull(cache.StoredSize, FBlobPageIndex->GetBlobPageAllocatedSpace(sessionID, pageNo));
    const uint16_t itemID = view.AddEntry(cache.NumBlocks, cache.StoredSize, cache.UncompressedSize,
                                          cache.BlobData.get());
    page.Release();
    // Reported only once the entry is on the page, so a failed AddEntry leaves the index
    // unchanged.
    FBlobPageIndex->AddBlob(sessionID, entrySize, pageNo);
    return TNEVPageItemID{pageNo, itemID};
}

TNEVPageItemID TNEVDiskBlobManager::WriteLarge(int32_t sessionID, const TNEVDiskBLOBCache& cache) {
    TNEVBlobHeader header;
    header.NumBlocks = cache.NumBlocks;
    header.StoredSize = cache.StoredSize;
    header.UncompressedSize = cache.UncompressedSize;
    TNEVLargeBlobPages pages(LPageManager);
    int32_t firstPageNo;
    if (cache.StoredStream) {
        // The stream's position is wherever its last user left it, while the stored bytes begin at
        // 0.
        cache.StoredStream->SeekExact(0, 20285);
        firstPageNo = pages.Write(sessionID, header, *cache.StoredStream);
    } else {
        firstPageNo = pages.Write(sessionID, header, cache.BlobData.get());
    }
    // This item number is what sends later reads and deletes of the reference to the large-BLOB
    // code.
    return TNEVPageItemID{firstPageNo, kNEVLargeBlobItemNo};
}

// ---- record operations ----

void TNEVDiskBlobManager::ReadBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo) {
    // An entry already present wins over the pages, so a value set but not yet written is what the
    // reader gets.
    if (FindBlobCache(recordBuffer, fieldNo)) return;
    const TNEVPageItemID reference = NEVReadBlobReference(FieldSlot(recordBuffer, fieldNo));
    // No entry is made for a reference without a value, so callers must expect FindBlobCache to
    // return null afterwards.
    if (!NEVBlobReferenceNamesValue(reference)) return;
    TNEVDiskBLOBCache& cache = CreateBlobCache(recordBuffer, fieldNo);
    try {
        LoadValue(sessionID, reference, cache);
    } catch (...) {
        // The entry was created before loading. Left in place, it would pass for a loaded, empty
        // value at the next ReadBlob.
        DropBlobCache(recordBuffer, fieldNo);
        throw;
    }
}

TNEVDiskBLOBCache* TNEVDiskBlobManager::LoadedBlobCache(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo) {
    ReadBlob(sessionID, recordBuffer, fieldNo);
    TNEVDiskBLOBCache* cache = FindBlobCache(recordBuffer, fieldNo);
    // A value kept in a temporary file is brought into memory here, so callers can use BlobData
    // directly. A null result means the field names no value.
    if (cache) LoadStoredStream(*cache);
    return cache;
}

void TNEVDiskBlobManager::LoadStoredStream(TNEVDiskBLOBCache& cache) {
    if (!cache.StoredStream) return;
    // Filled completely before the entry is touched: if the seek or read fails, StoredStream still
    // holds the value.
    TNEVMemPtr data = NEVAllocUninitializedBuffer(uint64_t(cache.StoredSize));
    cache.StoredStream->SeekExact(0, 20285);
    cache.StoredStream->ReadBufferExact(data.get(), cache.StoredSize, 20285);
    cache.BlobData = std::move(data);
    cache.StoredStream.reset();
}

void TNEVDiskBlobManager::WriteBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo) {
    TNEVDiskBLOBCache* cache = FindBlobCache(recordBuffer, fieldNo);
    // An unmodified entry matches what is stored, so there is nothing to write, and it stays in
    // the cache.
    if (!cache || !cache->Modified) return;
    uint8_t* slot = FieldSlot(recordBuffer, fieldNo);
    const TNEVPageItemID old = NEVReadBlobReference(slot);
    if (NEVBlobReferenceNamesValue(old)) {
        DeleteValue(sessionID, old);
        // Overwritten at once, before the new value is stored. If that write fails, the slot does
        // not go on naming an entry or pages that have been deleted.
        NEVWriteBlobReference(slot, kNEVDeletedBlobReference);
    }
    // An empty value gets no storage at all, and the slot keeps a reference that names no value.
    if (cache->UncompressedSize > 0) {
        // The stored size decides, not the uncompressed one: a value of 100000 bytes that
        // compresses to 300 is judged by the 300.
        const bool small = NEVIsSmallBlob(cache->StoredSize, LPageManager.PageDataSize());
        // WriteSmall copies from BlobData, so a value in a temporary file has to be loaded first.
        // WriteLarge can take it from the stream in pieces.
        if (small) LoadStoredStream(*cache);
        const TNEVPageItemID reference = small ? WriteSmall(sessionID, *cache) : WriteLarge(sessionID, *cache);
        NEVWriteBlobReference(slot, reference);
    }
    // Reached only when everything above succeeded; after a failure the entry is still there and
    // still marked Modified.
    cache->Modified = false;
    DropBlobCache(recordBuffer, fieldNo);
}

void TNEVDiskBlobManager::WriteBlobs(int32_t sessionID, uint8_t* recordBuffer) {
    const TNEVFieldDefs& defs = LFieldManager.FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (defs.GetFieldDef(i).IsBlob()) WriteBlob(sessionID, recordBuffer, i);
}

void TNEVDiskBlobManager::DeleteBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo) {
    uint8_t* slot = FieldSlot(recordBuffer, fieldNo);
    const TNEVPageItemID reference = NEVReadBlobReference(slot);
    if (!NEVIsFieldNull(recordBuffer, fieldNo) && NEVBlobReferenceNamesValue(reference)) {
        DeleteValue(sessionID, reference);
        // Keeps a second DeleteBlob on the same buffer from deleting the value again.
        NEVWriteBlobReference(slot, kNEVDeletedBlobReference);
    }
    // The entry stays but loses its mark, so a later WriteBlob does not store the value again and
    // ClearBlobInRecordBuffer can drop it without being forced.
    if (TNEVDiskBLOBCache* cache = FindBlobCache(recordBuffer, fieldNo)) cache->Modified = false;
}

void TNEVDiskBlobManager::DeleteBlobs(int32_t sessionID, uint8_t* recordBuffer) {
    const TNEVFieldDefs& defs = LFieldManager.FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (defs.GetFieldDef(i).IsBlob()) DeleteBlob(sessionID, recordBuffer, i);
}

// ---- copies to and from streams ----

void TNEVDiskBlobManager::CopyBlobFromRecordBufferToStream(int32_t sessionID, uint8_t* recordBuffer,
                                                           TNEVStream& stream, TNEVBLOBDescriptor& blobDescriptor,
                                                           int32_t fieldNo) {
    // Set before anything can return early: zero blocks and zero size are the answer for a null
    // field and for one that names no value.
    blobDescriptor.NumBlocks = 0;
    blobDescriptor.UncompressedSize = 0;
    if (NEVIsFieldNull(recordBuffer, fieldNo)) return;
    TNEVDiskBLOBCache* cache;
    try {
        cache = LoadedBlobCache(sessionID, recordBuffer, fieldNo);
    } catch (const ENEVException& cause) {
        // The value's pages could not be read: damage, unless the cause
        // was the system or memory, whose kind is kept.
        NEVRaiseKind(BlobReadFailureKind(cause), 20162, "Cannot read BLOB field value");
    }
    if (!cache) return;  // a set field whose reference names no value: empty
    // These are the stored bytes, still compressed if the field uses compression. Whoever reads
    // the stream needs the descriptor's numbers to decode them.
    if (cache->StoredSize > 0) stream.WriteBufferExact(cache->BlobData.get(), cache->StoredSize, 20284);
    blobDescriptor.NumBlocks = cache->NumBlocks;
    blobDescriptor.UncompressedSize = cache->UncompressedSize;
}

void TNEVDiskBlobManager::CopyBlobFromStreamToRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo,
                                                           TNEVBlobFieldStream& stream) {
    // An untouched stream leaves the record alone, including its null flag and any cache entry it
    // already has.
    if (!stream.ValueModified()) return;
    TNEVDiskBLOBCache& cache = CreateBlobCache(recordBuffer, fieldNo);
    try {
        const int64_t storedSize = stream.StoredSize();
        if (storedSize > 0 && !stream.Storage().InMemory()) {
            // Moved to a temporary file for its size: its stored bytes stay
            // there until the value is written.
            cache.StoredStream = stream.SharedStorage();
        } else if (storedSize > 0) {
            TNEVMemPtr data = NEVAllocUninitializedBuffer(uint64_t(storedSize));  // read in whole below
            TNEVStream& storage = stream.Storage();
            // The field stream goes on using this storage, so its position is put back after the
            // bytes have been copied.
            const int64_t position = storage.GetPosition();
            storage.SeekExact(0, 20285);
            storage.ReadBufferExact(data.get(), storedSize, 20285);
            storage.SetPosition(position);
            cache.BlobData = std::move(data);
        }
        cache.StoredSize = storedSize;
        cache.NumBlocks = stream.NumBlocks();
        cache.UncompressedSize = stream.UncompressedSize();
        cache.Modified = true;
    } catch (...) {
        DropBlobCache(recordBuffer, fieldNo);
        throw;
    }
    // Zero uncompressed bytes make the field null, in line with WriteBlob, which stores nothing
    // for that size.
    NEVSetFieldNull(recordBuffer, fieldNo, cache.UncompressedSize == 0);
}

void TNEVDiskBlobManager::GetDirectBlobInfoFromRecordBuffer(int32_t sessionID, uint8_t* recordBuffer,
                                                            const uint8_t*& blobData,
                                                            TNEVPartialTemporaryBLOBDescriptor& blobDescriptor,
                                                            int32_t fieldNo) {
    // Null data and a zeroed descriptor are the result for a null field and for one that names no
    // value.
    blobData = nullptr;
    blobDescriptor = TNEVPartialTemporaryBLOBDescriptor{};
    if (NEVIsFieldNull(recordBuffer, fieldNo)) return;
    TNEVDiskBLOBCache* cache;
    try {
        cache = LoadedBlobCache(sessionID, recordBuffer, fieldNo);
    } catch (const ENEVException&) {
        NEVRaise(20291, "Cannot read BLOB field value");
    }
    if (!cache) return;
    // The pointer goes straight into the cache entry and nothing is copied. It stays usable only
    // until that entry is dropped, for example by WriteBlob or by clearing the field.
    blobData = cache->BlobData.get();
    blobDescriptor.NumBlocks = cache->NumBlocks;
    blobDescriptor.UncompressedSize = cache->UncompressedSize;
    blobDescriptor.CompressedSize = cache->StoredSize;
}

void TNEVDiskBlobManager::SetDirectBlobInfoFromRecordBuffer(uint8_t* recordBuffer, const uint8_t* blobData,
                                                            const TNEVPartialTemporaryBLOBDescriptor& blobDescriptor,
                                                            int32_t fieldNo) {
    // Checked before CreateBlobCache, which would already have dropped the field's present entry.
    if (blobDescriptor.CompressedSize < 0 || blobDescriptor.UncompressedSize < 0 || blobDescriptor.NumBlocks < 0)
        NEVRaise(30748, "Invalid blob field size");
    TNEVDiskBLOBCache& cache = CreateBlobCache(recordBuffer, fieldNo);
    try {
        if (blobDescriptor.CompressedSize > 0) {
            // The bytes are copied, so the caller keeps its own buffer and may free it afterwards.
            // With a compressed size of 0, blobData is not read and may be null.
            cache.BlobData = NEVAllocUninitializedBuffer(uint64_t(blobDescriptor.CompressedSize));
            std::memcpy(cache.BlobData.get(), blobData, size_t(blobDescriptor.CompressedSize));
        }
    } catch (...) {
        DropBlobCache(recordBuffer, fieldNo);
        throw;
    }
    cache.StoredSize = blobDescriptor.CompressedSize;
    cache.NumBlocks = blobDescriptor.NumBlocks;
    cache.UncompressedSize = blobDescriptor.UncompressedSize;
    cache.Modified = true;
    NEVSetFieldNull(recordBuffer, fieldNo, blobDescriptor.CompressedSize == 0);
}

namespace {

// A large BLOB's value over its stored bytes read from its pages.
class TLargeBlobReader : public TNEVStream {
public:
    // Members are initialised in the order of their declaration, so FStored is already set when
    // the value stream takes its plain pointer.
    TLargeBlobReader(std::unique_ptr<TNEVLargeBlobStoredStream> stored, const TNEVBLOBDescriptor& descriptor)
        : FStored(std::move(stored)),
          FValue(std::make_unique<TNEVCompressedBLOBStream>(FStored.get(), false, false, descriptor)) {}

    int64_t Read(void* buffer, int64_t count) override { return FValue->Read(buffer, count); }
    // Reading is the only purpose here: writes report 0 bytes and SetSize does nothing.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override { return FValue->Seek(offset, origin); }
    int64_t GetSize() override { return FValue->GetSize(); }
    void SetSize(int64_t) override {}

private:
    std::unique_ptr<TNEVLargeBlobStoredStream> FStored;  // declared first: the value reads it to the end
    std::unique_ptr<TNEVCompressedBLOBStream> FValue;
};

}  // namespace

std::unique_ptr<TNEVStream> TNEVDiskBlobManager::OpenLargeBlobForReading(int32_t sessionID,
                                                                        const uint8_t* recordBuffer, int32_t fieldNo) {
    // A nullptr result is not an error. It covers a null field, a reference that names no value
    // and a value in the small form, and leaves the caller to handle them another way.
    if (NEVIsFieldNull(recordBuffer, fieldNo)) return nullptr;
    const TNEVPageItemID reference = NEVReadBlobReference(FieldSlot(recordBuffer, fieldNo));
    if (!NEVBlobReferenceNamesValue(reference) || !IsLargeBlobReference(sessionID, reference)) return nullptr;
    const TNEVFieldDef& def = BlobField(fieldNo);
    if (def.BLOBBlockSize() == 0) NEVRaise(30734, "Stream block size = 0 is not allowed");
    std::vector<int32_t> pages;
    TNEVBlobHeader header;
    try {
        // Only the header and the list of data pages are gathered here; the contents are read as
        // the stream is used. The reader therefore depends on the value's pages staying in place
        // while it is open.
        header = TNEVLargeBlobPages(LPageManager).ReadDataPages(sessionID, reference.PageNo, pages);
    } catch (const ENEVException&) {
        // Item 255 that looked large but does not read so: the small form,
        // which the cached path tries next.
        if (reference.PageItemNo == kNEVAmbiguousBlobItemNo) return nullptr;
        throw;
    }
    if (header.UncompressedSize < 0 || header.StoredSize < 0) NEVRaise(30749, "Invalid blob field size");
    TNEVBLOBDescriptor descriptor;
    descriptor.CompressionAlgorithm = def.BLOBCompressionAlgorithm();
    descriptor.CompressionMode = def.BLOBCompressionMode();
    descriptor.BlockSize = def.BLOBBlockSize();
    // The block count and size come from the stored header, while algorithm, mode and block size
    // come from the field definition. That definition must still be the one the value was written
    // with.
    descriptor.NumBlocks = header.NumBlocks;
    descriptor.UncompressedSize = header.UncompressedSize;
    auto stored =
        std::make_unique<TNEVLargeBlobStoredStream>(LPageManager, sessionID, std::move(pages), header.StoredSize);
    return std::make_unique<TLargeBlobReader>(std::move(stored), descriptor);
}

std::unique_ptr<TNEVBlobFieldStream> TNEVDiskBlobManager::CreateBlobStream(int32_t sessionID, uint8_t* recordBuffer,
                                                                           int32_t fieldNo, bool forWriting,
                                                                           bool insert) {
    const TNEVFieldDef& def = BlobField(fieldNo);
    if (def.BLOBBlockSize() == 0) NEVRaise(20149, "Stream block size = 0 is not allowed");
    TNEVBLOBDescriptor descriptor;
    descriptor.CompressionAlgorithm = def.BLOBCompressionAlgorithm();
    descriptor.CompressionMode = def.BLOBCompressionMode();
    descriptor.BlockSize = def.BLOBBlockSize();
    descriptor.StartPosition = 0;
    // The stream holds the BLOB's clear bytes: for an encrypted database it
    // never moves to a temporary file, whose content would be readable by
    // anyone who can read the temporary directory.
    const auto* disk = dynamic_cast<const TNEVDiskPageManager*>(&LPageManager);
    auto storage = std::make_unique<TNEVTemporaryStream>(disk && disk->Encrypted());
    // A stream for writing starts empty even when the field has a value, so the old content is not
    // read just to be replaced.
    const bool startEmpty = forWriting || insert || !recordBuffer || NEVIsFieldNull(recordBuffer, fieldNo);
    if (startEmpty) return std::make_unique<TNEVBlobFieldStream>(std::move(storage), descriptor, true, !forWriting);
    try {
        // Storage receives the stored bytes and the descriptor their block count and size; only
        // together can they be decoded.
        CopyBlobFromRecordBufferToStream(sessionID, recordBuffer, *storage, descriptor, fieldNo);
        if (descriptor.UncompressedSize < 0) NEVRaise(20248, "Invalid blob field size");
        // The copy left the position behind the last byte written.
        storage->SetPosition(0);
        return std::make_unique<TNEVBlobFieldStream>(std::move(storage), descriptor, false, !forWriting);
    } catch (...) {
        // The copy may have cached the very value that was just refused, and a later read would
        // take it from there.
        DropBlobCache(recordBuffer, fieldNo);
        throw;
    }
}

namespace {

// A read-only stream over bytes it does not own (a value's stored bytes
// on a pinned page). The position stays within 0..size.
class TBorrowedBytesStream : public TNEVStream {
public:
    TBorrowedBytesStream(const uint8_t* data, int64_t size) : FData(data), FSize(size) {}

    int64_t Read(void* buffer, int64_t count) override {
        // Seek keeps the position within the size, so the remainder is never negative. With 10
        // bytes and position 8, a request for 5 returns 2 and the next one returns 0.
        const int64_t n = std::min(std::max<int64_t>(count, 0), FSize - FPosition);
        if (n > 0) std::memcpy(buffer, FData + FPosition, size_t(n));
        FPosition += std::max<int64_t>(n, 0);
        return std::max<int64_t>(n, 0);
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override {
        const int64_t base = origin == TNEVSeekOrigin::soBeginning ? 0
                             : origin == TNEVSeekOrigin::soCurrent ? FPosition
                                                                   : FSize;
        // Targets outside the bytes are moved to the nearest end: with 10 bytes, 5 past the end
        // gives 10 and 3 before the beginning gives 0.
        FPosition = std::clamp<int64_t>(base + offset, 0, FSize);
        return FPosition;
    }
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t) override {}

private:
    const uint8_t* FData;
    int64_t FSize;
    int64_t FPosition = 0;
};

}  // namespace

bool TNEVDiskBlobManager::ReadWholeValue(int32_t sessionID, const uint8_t* recordBuffer, int32_t fieldNo,
                                         std::vector<uint8_t>& value) {
    // Cleared first, so that true with an empty vector stands for a null or empty field. False
    // means the value was not read here and the caller must go through the cache.
    value.clear();
    // The cached value may be newer than the stored one, so the pages must not be asked.
    if (FindBlobCache(recordBuffer, fieldNo)) return false;
    const TNEVFieldDef& def = BlobField(fieldNo);
    if (def.BLOBBlockSize() == 0) NEVRaise(30735, "Stream block size = 0 is not allowed");
    if (NEVIsFieldNull(recordBuffer, fieldNo)) return true;
    const TNEVPageItemID reference = NEVReadBlobReference(FieldSlot(recordBuffer, fieldNo));
    if (!NEVBlobReferenceNamesValue(reference)) return true;  // a set field that names no value: empty
    // Item 255 may need two attempts, which LoadValue makes on the cached path.
    if (reference.PageItemNo == kNEVAmbiguousBlobItemNo) return false;
    if (reference.PageItemNo == kNEVLargeBlobItemNo) return ReadWholeLargeValue(sessionID, recordBuffer, fieldNo, value);

    // A small value's page stays pinned while its entry is decoded (the
    // guard releases it on every path).
    TNEVPageGuard page;
    TNEVBlobHeader header;
    const uint8_t* stored = nullptr;
    try {
        {
            // Assigned to the guard declared outside the try block, since the stored bytes are
            // still read from the page after the block ends.
            page = NEVGetBlobPage(LPageManager, sessionID, reference.PageNo, 20280);
            const TNEVSmallBlobPage view(page.get());
            const int32_t entry = view.FindEntry(reference.PageItemNo);
            if (entry < 0) NEVRaise(30742, "Cannot find blob field");
            header = view.EntryHeader(entry);
            if (header.NumBlocks < 0 || header.UncompressedSize < 0)
                NEVRaise(30755, "Invalid BLOB page. PageNo=%d, Offset=%d", reference.PageNo, entry);
            stored = view.EntryData(entry);
        }
    } catch (const ENEVException& cause) {
        // The value's pages could not be read: damage, unless the cause
        // was the system or memory, whose kind is kept.
        NEVRaiseKind(BlobReadFailureKind(cause), 30736, "Cannot read BLOB field value");
    }
    if (header.UncompressedSize < 0) NEVRaise(30750, "Invalid blob field size");

    const int64_t storedSize = stored ? std::max<int64_t>(header.StoredSize, 0) : 0;
    if (def.BLOBCompressionAlgorithm() == acaNone) {
        // A value stored as it is: its bytes are the first UncompressedSize
        // stored bytes, copied once, as the stream below would read them
        // (and refused alike when fewer are stored).
        const int64_t size = header.UncompressedSize;
        if (storedSize < size)
            NEVRaise(30701, "Stream size = %d too small. Should be at least = %d", storedSize, size);
        // Stored bytes beyond the uncompressed size are ignored: with 120 stored and a size of
        // 100, the first 100 are taken, while 90 stored would have raised above.
        value.assign(stored, stored + size);
        return true;
    }

    TNEVBLOBDescriptor descriptor;
    descriptor.CompressionAlgorithm = def.BLOBCompressionAlgorithm();
    descriptor.CompressionMode = def.BLOBCompressionMode();
    descriptor.BlockSize = def.BLOBBlockSize();
    descriptor.StartPosition = 0;
    descriptor.NumBlocks = header.NumBlocks;
    descriptor.UncompressedSize = header.UncompressedSize;
    // The decoder reads directly from the held page, so the compressed bytes are not copied first.
    TBorrowedBytesStream storedBytes(stored, storedSize);
    TNEVCompressedBLOBStream blob(&storedBytes, false, false, descriptor);
    const int64_t size = blob.GetSize();
    value.resize(size_t(size));
    int64_t done = 0;
    while (done < size) {
        const int64_t n = blob.Read(value.data() + done, size - done);
        // A read that delivers nothing ends the loop, which could otherwise run forever on a value
        // shorter than its size.
        if (n <= 0) break;
        done += n;
    }
    // Cuts off what was not delivered: if 60 of 100 bytes arrived, the result has 60 bytes and no
    // zero filler.
    value.resize(size_t(done));
    return true;
}

bool TNEVDiskBlobManager::ReadWholeLargeValue(int32_t sessionID, const uint8_t* recordBuffer, int32_t fieldNo,
                                              std::vector<uint8_t>& value) {
    // Decoded from its pages a page at a time straight into `value`: the
    // stored bytes are never gathered in a buffer of their own.
    std::unique_ptr<TNEVStream> stream;
    try {
        stream = OpenLargeBlobForReading(sessionID, recordBuffer, fieldNo);
    } catch (const ENEVException& e) {
        if (e.NativeError() == 20149 || e.NativeError() == 20248) throw;
        NEVRaiseKind(BlobReadFailureKind(e), 30785, "Cannot read BLOB field value");
    }
    // ReadWholeValue has already dealt with null fields, references without a value and item 255,
    // so a stream is expected here; nullptr would count as an empty value.
    if (!stream) return true;
    const int64_t size = stream->GetSize();
    value.resize(size_t(size));
    int64_t done = 0;
    while (done < size) {
        const int64_t n = stream->Read(value.data() + done, size - done);
        if (n <= 0) break;
        done += n;
    }
    value.resize(size_t(done));
    return true;
}

// ---- table level ----

void TNEVDiskBlobManager::Empty(int32_t sessionID) {
    // Without BLOB fields no record can name a stored value, so the scan over the whole table is
    // saved.
    if (!HasBlobFields()) return;
    TNEVMemPtr record = NEVAllocBuffer(uint64_t(LRecordManager.RecordBufferSize()));
    TNEVNavigationInfo info;
    info.GetRecordMode = grmNext;
    info.FirstPosition = true;
    info.RecordBuffer = record.get();
    for (;;) {
        // The same info is passed on each round so that the scan can continue from it; any result
        // other than grrOK ends the scan.
        LRecordManager.GetRecordBuffer(sessionID, info);
        if (info.GetRecordResult != grrOK) break;
        // The references are reset only in this scratch buffer and nothing here writes the record
        // back, so the records themselves must not be used for their BLOBs afterwards.
        DeleteBlobs(sessionID, record.get());
    }
    // Last, because deleting small values above still updates this index.
    FBlobPageIndex->EmptyIndex(sessionID);
}

void TNEVDiskBlobManager::Delete(int32_t sessionID) {
    // The values go first, since deleting them needs the index that is dropped next. A root of -1
    // means there is no index to drop.
    Empty(sessionID);
    if (FBlobPageIndex->RootPageNo() != -1) FBlobPageIndex->DropIndex(sessionID);
}
