/*
 * Builds a cursor whose buffer getters return null until AllocateBuffers gives both buffers one
 * size.
 */
#include "engine/tables/TableDataPlainCursor.h"


TNEVPlainTableCursor::TNEVPlainTableCursor(TNEVDatabaseSession& session, TNEVSessionSequenceValues* sequenceValues,
                                           std::string tableName)
    : FSession(session), FSequenceValues(sequenceValues), FTableName(std::move(tableName)) {}

void TNEVPlainTableCursor::AllocateBuffers(int32_t recordBufferSize) {
    // Overwrites old contents too, so a repeated call keeps no earlier record.
    FCurrentRecordBuffer.assign(size_t(recordBufferSize), 0);
    FEditRecordBuffer.assign(size_t(recordBufferSize), 0);
}
