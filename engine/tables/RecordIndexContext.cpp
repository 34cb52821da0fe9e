/*
 * Answers what a record index asks about its table from the two sources a table data object
 * supplies, its field definitions and its record manager. A record that cannot be read for a key
 * comes back as false.
 */
#include "engine/tables/RecordIndexContext.h"

#include "engine/tables/FieldDef.h"
#include "engine/tables/KeyBuilder.h"
#include "engine/tables/RecordManager.h"

bool TNEVIndexTableData::FindKeyField(const std::string& fieldName, TNEVKeyField& field) const {
    return NEVFindKeyField(FieldDefs(), fieldName, field);
}

int32_t TNEVIndexTableData::MemoryRecordBufferSize() const { return FieldDefs().GetMemoryRecordBufferSize(); }

bool TNEVIndexTableData::ReadRecordForKey(int32_t sessionID, const TNEVPageItemID& recordID, uint8_t* recordBuffer) {
    TNEVNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.RecordID = recordID;
    info.RecordBuffer = recordBuffer;
    RecordManager().GetRecordBuffer(sessionID, info);
    return info.GetRecordResult == grrOK;
}
