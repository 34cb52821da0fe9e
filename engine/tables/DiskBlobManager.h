#pragma once
// TNEVDiskBlobManager: the BLOB values of one open table.
//
// A value lives either as an entry of a shared small-BLOB page
// (BlobSmallPage.h) or on pages of its own (BlobLargePages.h); the record
// holds its 6-byte reference (BlobFormat.h). The BLOB page index lists every
// small-BLOB page of the table with the space its entries take (22-byte
// headers included), so that a new small value finds a page with room.
//
// Values are read into and written from per-field cache entries
// (TNEVDiskBLOBCache) named by handles in the record buffers. A changed
// value is always written to a new place at post, after the old one is
// freed; a value of length 0 is stored as null and takes no page space.
//
// Every page fetched is released on every path. The manager has no lock of
// its own: callers hold the database data lock.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/foundation/NEVCompressedBLOBStream.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/BlobFormat.h"
#include "engine/tables/DiskBlobCache.h"

class TNEVStream;
class TNEVBaseRecordManager;
class TNEVBaseFieldManager;
class TNEVFieldDef;
class TNEVBTreeBlobPageIndex;

class TNEVDiskBlobManager {
public:
    TNEVDiskBlobManager(TNEVPageManager& pageManager, TNEVBaseRecordManager& recordManager,
                        TNEVBaseFieldManager& fieldManager);
    // Frees every cache entry still handed out; the owner calls
    // CheckBlobCacheReleased first (a destructor cannot raise).
    ~TNEVDiskBlobManager();
    TNEVDiskBlobManager(const TNEVDiskBlobManager&) = delete;
    TNEVDiskBlobManager& operator=(const TNEVDiskBlobManager&) = delete;

    // 20150 "Blob cache not released" while any cache entry is handed out.
    void CheckBlobCacheReleased() const;

    // Item 5 of the metadata stream: the root page of the BLOB page index
    // (-1 for a table without BLOB fields).
    void LoadMetadata(TNEVStream& stream);
    void SaveMetadata(TNEVStream& stream) const;
    // An empty BLOB page index, in the system session.
    void CreateBlobPageIndex();

    // Loads the stored value into a new cache entry when the field has none
    // and its reference names a value.
    void ReadBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo);
    // Stores a modified value (see the header comment); all BLOB fields in
    // field order.
    void WriteBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo);
    void WriteBlobs(int32_t sessionID, uint8_t* recordBuffer);
    // Frees the stored values of a record that is being deleted.
    void DeleteBlob(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo);
    void DeleteBlobs(int32_t sessionID, uint8_t* recordBuffer);

    // A null field gives NumBlocks and UncompressedSize 0 and writes
    // nothing; otherwise the stored bytes go to `stream` (20162 when the
    // value cannot be read).
    void CopyBlobFromRecordBufferToStream(int32_t sessionID, uint8_t* recordBuffer, TNEVStream& stream,
                                          TNEVBLOBDescriptor& blobDescriptor, int32_t fieldNo);
    // Nothing unless the stream was modified; otherwise the field gets a new
    // cache entry marked modified with the stream's stored bytes, and its
    // null bit tells whether the value is empty.
    void CopyBlobFromStreamToRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo, TNEVBlobFieldStream& stream);
    // Drops the field's cache entry; a modified one only with forceClear.
    void ClearBlobInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo, bool forceClear);
    void ClearBlobsInRecordBuffer(uint8_t* recordBuffer, bool forceClear);

    // The stored bytes without decompressing (the data stays the cache
    // entry's; nullptr for a null field). 20291 when loading fails.
    void GetDirectBlobInfoFromRecordBuffer(int32_t sessionID, uint8_t* recordBuffer, const uint8_t*& blobData,
                                           TNEVPartialTemporaryBLOBDescriptor& blobDescriptor, int32_t fieldNo);
    // Copies the stored bytes into a new modified cache entry.
    void SetDirectBlobInfoFromRecordBuffer(uint8_t* recordBuffer, const uint8_t* blobData,
                                           const TNEVPartialTemporaryBLOBDescriptor& blobDescriptor, int32_t fieldNo);

    // Opens the field for reading or writing. Writing, inserting, no record
    // buffer or a null field start an empty value; otherwise the stored
    // bytes are copied into the stream's storage. 20149 for a block size of
    // 0, 20248 for a negative size; on failure the cache entry is dropped.
    std::unique_ptr<TNEVBlobFieldStream> CreateBlobStream(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo,
                                                          bool forWriting, bool insert);

    // The value of a field stored on pages of its own (a large BLOB), open
    // for reading straight from those pages, decompressed as it is read: no
    // cache entry, no copy of the stored bytes, one page held at a time.
    // Null for a null field, a small value or a reference that names none
    // (those go through CreateBlobStream). Errors of a damaged value as
    // Read raises them; 20149 for a block size of 0, 20248 for a negative size.
    std::unique_ptr<TNEVStream> OpenLargeBlobForReading(int32_t sessionID, const uint8_t* recordBuffer, int32_t fieldNo);

    // The whole value of the field, decompressed, into `value` (its storage
    // reused), with no cache entry and no stream storage: a small value is
    // decoded straight from its page, a large one from its stored bytes read
    // once (the value and its stored bytes are all it holds). A null field
    // or a reference that names no value gives an empty value. False, with
    // nothing read, when the value needs CreateBlobStream: the field already
    // has a cache entry, or its reference is the ambiguous item 255. Errors
    // as that path raises them (20149, 20162 for a value that cannot be
    // read, 20248, those of decompressing).
    bool ReadWholeValue(int32_t sessionID, const uint8_t* recordBuffer, int32_t fieldNo, std::vector<uint8_t>& value);

    // Table emptied: every record's BLOBs are deleted, then the index emptied.
    void Empty(int32_t sessionID);
    // Table dropped: emptied, then the index dropped.
    void Delete(int32_t sessionID);

    // The cache entry the field's handle names, or nullptr.
    TNEVDiskBLOBCache* FindBlobCache(const uint8_t* recordBuffer, int32_t fieldNo) const;
    size_t BlobCacheCount() const { return FBlobCacheList.size(); }
    TNEVBTreeBlobPageIndex& BlobPageIndex() { return *FBlobPageIndex; }
    // The form a stored value is in: small or large (the 255 rule applied).
    bool IsLargeBlobReference(int32_t sessionID, const TNEVPageItemID& reference);

private:
    const TNEVFieldDef& BlobField(int32_t fieldNo) const;
    // ReadWholeValue of a value on pages of its own.
    bool ReadWholeLargeValue(int32_t sessionID, const uint8_t* recordBuffer, int32_t fieldNo,
                             std::vector<uint8_t>& value);
    uint8_t* FieldSlot(uint8_t* recordBuffer, int32_t fieldNo) const;
    const uint8_t* FieldSlot(const uint8_t* recordBuffer, int32_t fieldNo) const;
    uint32_t CacheHandle(const uint8_t* recordBuffer, int32_t fieldNo) const;
    void SetCacheHandle(uint8_t* recordBuffer, int32_t fieldNo, uint32_t handle) const;
    TNEVDiskBLOBCache& CreateBlobCache(uint8_t* recordBuffer, int32_t fieldNo);
    void DropBlobCache(uint8_t* recordBuffer, int32_t fieldNo);
    // The field's cache entry, loading the stored value when there is none
    // (and its stored bytes into BlobData when they are in StoredStream).
    TNEVDiskBLOBCache* LoadedBlobCache(int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo);
    static void LoadStoredStream(TNEVDiskBLOBCache& cache);

    // Stored values by reference.
    void LoadValue(int32_t sessionID, const TNEVPageItemID& reference, TNEVDiskBLOBCache& cache);
    void LoadSmall(int32_t sessionID, const TNEVPageItemID& reference, TNEVDiskBLOBCache& cache);
    void LoadLarge(int32_t sessionID, int32_t firstPageNo, TNEVDiskBLOBCache& cache);
    void DeleteValue(int32_t sessionID, const TNEVPageItemID& reference);
    void DeleteSmall(int32_t sessionID, const TNEVPageItemID& reference);
    TNEVPageItemID WriteSmall(int32_t sessionID, const TNEVDiskBLOBCache& cache);
    TNEVPageItemID WriteLarge(int32_t sessionID, const TNEVDiskBLOBCache& cache);
    bool HasBlobFields() const;

    TNEVPageManager& LPageManager;
    TNEVBaseFieldManager& LFieldManager;
    TNEVBaseRecordManager& LRecordManager;
    std::unordered_map<uint32_t, std::unique_ptr<TNEVDiskBLOBCache>> FBlobCacheList;
    uint32_t FLastHandle = 0;
    std::unique_ptr<TNEVBTreeBlobPageIndex> FBlobPageIndex;
};
