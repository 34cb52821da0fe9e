/*
 * Opens one stored table for reading and walks its records through a record manager of its own.
 * The constructor only notes the page numbers and creates empty definition objects; Open fills
 * them from the metadata file and then loads the counters from the most-updated file. Open must
 * come before First or Next, which use the record manager without a null check. The walk's
 * position is kept in FCurrent, the id of the last record returned.
 */
#include "engine/tables/StoredTable.h"

#include "engine/foundation/NEVMemoryStream.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TableListFile.h"
#include "engine/storage/TransactedFile.h"
#include "engine/tables/ConstraintManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/MetaStreamIO.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/TableFiles.h"

// The constraint manager is given the field and index definitions, so those two members must stay
// declared before it: members are built in declaration order and destroyed in reverse.
TNEVStoredTable::TNEVStoredTable(TNEVDiskPageManager& pageManager, const TNEVTableListEntry& entry,
                                 int32_t sessionID)
    : LPageManager(&pageManager),
      FName(entry.TableName),
      FTableID(entry.TableID),
      FMetadataFilePageNo(entry.MetaDataFilePageNo),
      FMostUpdatedFilePageNo(entry.MostUpdatedFilePageNo),
      FSessionID(sessionID),
      FFieldManager(std::make_unique<TNEVBaseFieldManager>()),
      FIndexDefs(std::make_unique<TNEVIndexDefs>()),
      FConstraintManager(std::make_unique<TNEVBaseConstraintManager>(nullptr, FFieldManager->FieldDefs(), *FIndexDefs)) {
    FConstraintManager->SetTableName(FName);
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs the full types.
TNEVStoredTable::~TNEVStoredTable() = default;

void TNEVStoredTable::Open() {
    TNEVInternalDBTransactedAccessFile metadataFile(LPageManager, ptTableMetaData);
    metadataFile.OpenFile(FMetadataFilePageNo);
    std::unique_ptr<TNEVMemoryStream> stream = NEVReadMetadataFile(metadataFile, FSessionID);

    // All these loads share one stream position, so their order must match the order of the items
    // in the stream.
    FFieldManager->LoadMetadata(*stream);
    FIndexDefs->LoadFromStream(*stream);
    FConstraintManager->LoadMetadata(*stream);
    FRecordManager = std::make_unique<TNEVDiskRecordManager>(*LPageManager, nullptr, nullptr, *FFieldManager, FTableID);
    const TNEVFieldDefs& fields = FFieldManager->FieldDefs();
    // The record sizes come from the field definitions, so these must be loaded first. Init also
    // zeroes the record count and table state, so it has to run before the most-updated file is
    // read.
    FRecordManager->Init(fields.GetMemoryRecordBufferSize(), fields.GetDiskRecordBufferSize(), fields.GetCount());
    FRecordManager->LoadMetadata(*stream);
    FBlobPageIndexRoot = NEVReadInt32(*stream, mscBlobPageIndexRoot);

    TNEVInternalDBTransactedAccessFile mostUpdatedFile(LPageManager, ptTableMostUpdated);
    mostUpdatedFile.OpenFile(FMostUpdatedFilePageNo);
    NEVReadMostUpdatedFile(mostUpdatedFile, FSessionID, *FFieldManager, *FRecordManager);
}

const TNEVFieldDefs& TNEVStoredTable::FieldDefs() const { return FFieldManager->FieldDefs(); }

const TNEVConstraintDefs& TNEVStoredTable::ConstraintDefs() const { return FConstraintManager->ConstraintDefs(); }

// Gives 0 until Open has created the record manager.
int64_t TNEVStoredTable::RecordCount() const { return FRecordManager ? FRecordManager->RecordCount() : 0; }

int32_t TNEVStoredTable::TableState() const { return FRecordManager ? FRecordManager->TableState() : 0; }

bool TNEVStoredTable::HasBlobFields() const {
    for (int32_t i = 0; i < FieldDefs().GetCount(); ++i)
        if (FieldDefs().GetFieldDef(i).IsBlob()) return true;
    return false;
}

bool TNEVStoredTable::Step(std::vector<uint8_t>& record, TNEVPageItemID& recordID, bool fromStart) {
    record.resize(size_t(FFieldManager->FieldDefs().GetMemoryRecordBufferSize()));
    TNEVNavigationInfo info;
    info.GetRecordMode = grmNext;
    info.FirstPosition = fromStart;
    info.RecordID = FCurrent;
    info.RecordBuffer = record.data();
    FRecordManager->GetRecordBuffer(FSessionID, info);
    // Any result but grrOK ends the walk and leaves FCurrent on the last record returned.
    if (info.GetRecordResult != grrOK) return false;
    FCurrent = info.RecordID;
    recordID = FCurrent;
    return true;
}

bool TNEVStoredTable::First(std::vector<uint8_t>& record, TNEVPageItemID& recordID) {
    return Step(record, recordID, true);
}

bool TNEVStoredTable::Next(std::vector<uint8_t>& record, TNEVPageItemID& recordID) {
    // Page number -1 means no record has been returned yet, so Next can also start a walk.
    if (FCurrent.PageNo == -1) return First(record, recordID);
    return Step(record, recordID, false);
}
