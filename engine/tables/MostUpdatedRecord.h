#pragma once
// The most-updated record: the whole content of a table's most-updated
// file, stored without compression and rewritten after every change.
//
//   size    content
//   4       n, the field count
//   n x 8   FLastAutoIncValues, in field order   (field manager)
//   4       TableState, the record manager's change counter
//   4       the low 32 bits of the record count  (record manager)
//
// It is built in a buffer of (FieldCount x 8 + 8) x 4 bytes; data that would
// pass the end of the buffer raises 20164 "Invalid table header data", on
// writing and on reading a stored record that is too short for its count.

#include <cstdint>
#include <vector>

class TNEVBaseFieldManager;
class TNEVBaseRecordManager;

int32_t NEVMostUpdatedBufferSize(int32_t fieldCount);

// Bounded little-endian access to a most-updated buffer at a running offset.
void NEVMostUpdatedPutInt32(uint8_t* buffer, int32_t bufferSize, int32_t& offset, int32_t value);
void NEVMostUpdatedPutInt64(uint8_t* buffer, int32_t bufferSize, int32_t& offset, int64_t value);
int32_t NEVMostUpdatedGetInt32(const uint8_t* buffer, int32_t bufferSize, int32_t& offset);
int64_t NEVMostUpdatedGetInt64(const uint8_t* buffer, int32_t bufferSize, int32_t& offset);

// The record of a table: the field part, then the record part; the bytes
// written, not the whole buffer.
std::vector<uint8_t> NEVBuildMostUpdatedRecord(const TNEVBaseFieldManager& fieldManager,
                                               const TNEVBaseRecordManager& recordManager);
// Reads a stored record back into both managers.
void NEVLoadMostUpdatedRecord(TNEVBaseFieldManager& fieldManager, TNEVBaseRecordManager& recordManager,
                              const uint8_t* data, int32_t size);
