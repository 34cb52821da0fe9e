/*
 * Packs the change data of the field manager and the record manager into one byte sequence and
 * unpacks it again. Both directions share a running offset passed by reference, so each manager
 * continues where the one before it stopped, and loading must visit them in the same order as
 * building. Every integer passes CheckRoom before its bytes move, so a call that raises leaves the
 * offset where it was.
 */
#include "engine/tables/MostUpdatedRecord.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/RecordManager.h"

namespace {

void CheckRoom(int32_t bufferSize, int32_t offset, int32_t count) {
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass. With a 12-byte
    // buffer, offset 8 and count 4 give 12 and fit; offset 9 gives 13 and raises.
    if (offset < 0 || int64_t(offset) + count > bufferSize) NEVRaise(20164, "Invalid table header data");
}

}  // namespace

int32_t NEVMostUpdatedBufferSize(int32_t fieldCount) { return (fieldCount * 8 + 8) * 4; }

void NEVMostUpdatedPutInt32(uint8_t* buffer, int32_t bufferSize, int32_t& offset, int32_t value) {
    CheckRoom(bufferSize, offset, 4);
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) buffer[offset + i] = uint8_t(v >> (8 * i));
    offset += 4;
}

void NEVMostUpdatedPutInt64(uint8_t* buffer, int32_t bufferSize, int32_t& offset, int64_t value) {
    CheckRoom(bufferSize, offset, 8);
    const uint64_t v = uint64_t(value);
    for (int i = 0; i < 8; ++i) buffer[offset + i] = uint8_t(v >> (8 * i));
    offset += 8;
}

int32_t NEVMostUpdatedGetInt32(const uint8_t* buffer, int32_t bufferSize, int32_t& offset) {
    CheckRoom(bufferSize, offset, 4);
    uint32_t v = 0;
    // Starting at the highest byte lets each shift make room for the next lower one: bytes 01 02
    // 00 00 give 513.
    for (int i = 3; i >= 0; --i) v = v << 8 | buffer[offset + i];
    offset += 4;
    return int32_t(v);
}

int64_t NEVMostUpdatedGetInt64(const uint8_t* buffer, int32_t bufferSize, int32_t& offset) {
    CheckRoom(bufferSize, offset, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | buffer[offset + i];
    offset += 8;
    return int64_t(v);
}

std::vector<uint8_t> NEVBuildMostUpdatedRecord(const TNEVBaseFieldManager& fieldManager,
                                               const TNEVBaseRecordManager& recordManager) {
    std::vector<uint8_t> buffer(size_t(NEVMostUpdatedBufferSize(fieldManager.FieldCount())));
    int32_t offset = 0;
    fieldManager.SaveMostUpdated(buffer.data(), int32_t(buffer.size()), offset);
    recordManager.SaveMostUpdated(buffer.data(), int32_t(buffer.size()), offset);
    // For 3 fields the buffer is (3 x 8 + 8) x 4 = 128 bytes, of which 4 + 24 + 8 = 36 remain.
    buffer.resize(size_t(offset));
    return buffer;
}

void NEVLoadMostUpdatedRecord(TNEVBaseFieldManager& fieldManager, TNEVBaseRecordManager& recordManager,
                              const uint8_t* data, int32_t size) {
    int32_t offset = 0;
    fieldManager.LoadMostUpdated(data, size, offset);
    recordManager.LoadMostUpdated(data, size, offset);
}
