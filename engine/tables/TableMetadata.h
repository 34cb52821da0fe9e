#pragma once
// TNEVTableMetadata: a table's whole stored definition as one object, the
// content of its metadata file before compression. The table data object
// hands the stream to its managers in this same order; this class reads and
// writes it in one piece for tools that only need the definitions
// (listing a table's fields, indexes and constraints, checking a file).
//
// Metadata stream:
//   1. field definitions     32-bit count, then each field (FieldDef.h)
//   2. index definitions     32-bit count of the non-temporary indexes, then
//                            each of them (IndexDef.h)
//   3. constraints           32-bit count, then per constraint its type
//                            byte and its form (ConstraintDef.h)
//   4. 32-bit root page of the record page index
//   5. 32-bit root page of the BLOB page index, -1 without BLOB fields
//
// The stream is stored through the table's metadata file (page type 8),
// always whole, compressed with zlib at level 1.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/tables/ConstraintDef.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/IndexDef.h"

class TNEVStream;

// Compression of the stored metadata stream.
inline constexpr uint8_t kNEVMetadataCompressionAlgorithm = acaZLIB;
inline constexpr int kNEVMetadataCompressionMode = 1;

class TNEVTableMetadata {
public:
    TNEVTableMetadata();
    ~TNEVTableMetadata();
    TNEVTableMetadata(const TNEVTableMetadata&) = delete;
    TNEVTableMetadata& operator=(const TNEVTableMetadata&) = delete;

    // Reads the whole stream; the field offsets are computed afterwards.
    void LoadFromStream(TNEVStream& stream);
    void SaveToStream(TNEVStream& stream) const;

    // Gives the table, then its fields, indexes and constraints in order,
    // the next values of the database's object id counter, and links the
    // constraints to the new ids of their indexes and fields.
    void AssignNewObjectIDs(int32_t& tableID, const std::function<int32_t()>& nextObjectID);

    TNEVFieldDefs& FieldDefs() { return *FFieldDefs; }
    const TNEVFieldDefs& FieldDefs() const { return *FFieldDefs; }
    TNEVIndexDefs& IndexDefs() { return *FIndexDefs; }
    const TNEVIndexDefs& IndexDefs() const { return *FIndexDefs; }
    TNEVConstraintDefs& ConstraintDefs() { return *FConstraintDefs; }
    const TNEVConstraintDefs& ConstraintDefs() const { return *FConstraintDefs; }
    int32_t RecordPageIndexRoot() const { return FRecordPageIndexRoot; }
    void SetRecordPageIndexRoot(int32_t pageNo) { FRecordPageIndexRoot = pageNo; }
    int32_t BlobPageIndexRoot() const { return FBlobPageIndexRoot; }
    void SetBlobPageIndexRoot(int32_t pageNo) { FBlobPageIndexRoot = pageNo; }

private:
    std::unique_ptr<TNEVFieldDefs> FFieldDefs;
    std::unique_ptr<TNEVIndexDefs> FIndexDefs;
    std::unique_ptr<TNEVConstraintDefs> FConstraintDefs;
    int32_t FRecordPageIndexRoot = -1;
    int32_t FBlobPageIndexRoot = -1;
};
