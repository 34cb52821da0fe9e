/*
 * Holds a table's definitions and its two page index roots, and converts them to and from one
 * sequential stream. Each definition list reads and writes its own section, so loading and saving
 * must keep the same order. Renumbering changes only the definitions in memory; the caller has to
 * save them afterwards.
 */
#include "engine/tables/TableMetadata.h"

#include "engine/tables/ConstraintManager.h"
#include "engine/tables/MetaStreamIO.h"

TNEVTableMetadata::TNEVTableMetadata()
    : FFieldDefs(std::make_unique<TNEVFieldDefs>()),
      FIndexDefs(std::make_unique<TNEVIndexDefs>()),
      FConstraintDefs(std::make_unique<TNEVConstraintDefs>()) {}

TNEVTableMetadata::~TNEVTableMetadata() = default;

void TNEVTableMetadata::LoadFromStream(TNEVStream& stream) {
    FFieldDefs->LoadFromStream(stream);
    // Offsets are worked out again from the loaded fields before anything else is read.
    FFieldDefs->RecalcFieldOffsets();
    FIndexDefs->LoadFromStream(stream);
    FConstraintDefs->LoadFromStream(stream);
    FRecordPageIndexRoot = NEVReadInt32(stream, mscRecordPageIndexRoot);
    FBlobPageIndexRoot = NEVReadInt32(stream, mscBlobPageIndexRoot);
}

void TNEVTableMetadata::SaveToStream(TNEVStream& stream) const {
    FFieldDefs->SaveToStream(stream);
    FIndexDefs->SaveToStream(stream);
    FConstraintDefs->SaveToStream(stream);
    NEVWriteInt32(stream, FRecordPageIndexRoot, NEVWriteCode(mscRecordPageIndexRoot));
    NEVWriteInt32(stream, FBlobPageIndexRoot, NEVWriteCode(mscBlobPageIndexRoot));
}

void TNEVTableMetadata::AssignNewObjectIDs(int32_t& tableID, const std::function<int32_t()>& nextObjectID) {
    // If the counter yields 10, 11, 12 and so on, a table with two fields, one index and one
    // constraint gets 10, then 11 and 12, 13 and 14.
    tableID = nextObjectID();
    for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) FFieldDefs->GetDef(i).SetObjectID(nextObjectID());
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) FIndexDefs->GetDef(i).SetObjectID(nextObjectID());
    for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) FConstraintDefs->GetDef(i).SetObjectID(nextObjectID());
    // Linking has to wait until the loops above are done, or constraints would pick up the old ids
    // of fields and indexes.
    TNEVBaseConstraintManager linker(nullptr, *FFieldDefs, *FIndexDefs);
    for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i)
        linker.LinkObjectId(FConstraintDefs->GetConstraintDef(i));
}
