/*
 * Moves a table's metadata stream and its most-updated record between memory and their internal
 * files, under the caller's session. Writers pass one buffer with its full length, and readers
 * fetch the whole content first. Metadata stays raw stream bytes here, while the most-updated
 * record is built from, or loaded into, the field and record managers.
 */
#include "engine/tables/TableFiles.h"

#include <vector>

#include "engine/foundation/NEVMemoryStream.h"
#include "engine/storage/TransactedFile.h"
#include "engine/tables/MostUpdatedRecord.h"
#include "engine/tables/TableMetadata.h"

void NEVWriteMetadataFile(TNEVInternalDBTransactedAccessFile& file, int32_t sessionID, TNEVMemoryStream& stream) {
    // Stores the stream from its first byte for its full size, so its current position doesn't
    // matter.
    file.WriteFile(sessionID, stream.Memory(), kNEVMetadataCompressionMode, kNEVMetadataCompressionAlgorithm,
                   int32_t(stream.GetSize()));
}

std::unique_ptr<TNEVMemoryStream> NEVReadMetadataFile(TNEVInternalDBTransactedAccessFile& file, int32_t sessionID) {
    const std::vector<uint8_t> content = file.ReadAll(sessionID, true);
    auto stream = std::make_unique<TNEVMemoryStream>();
    // Empty content skips the write and yields an empty stream.
    if (!content.empty()) stream->WriteBufferExact(content.data(), int64_t(content.size()), NEVWriteCode(mscCollectionCount));
    // Writing leaves the position at the end, where a loader would find nothing to read.
    stream->SetPosition(0);
    return stream;
}

void NEVWriteMostUpdatedFile(TNEVInternalDBTransactedAccessFile& file, int32_t sessionID,
                             const TNEVBaseFieldManager& fieldManager, const TNEVBaseRecordManager& recordManager) {
    const std::vector<uint8_t> record = NEVBuildMostUpdatedRecord(fieldManager, recordManager);
    file.WriteFile(sessionID, record.data(), 0, 0, int32_t(record.size()));
}

void NEVReadMostUpdatedFile(TNEVInternalDBTransactedAccessFile& file, int32_t sessionID,
                            TNEVBaseFieldManager& fieldManager, TNEVBaseRecordManager& recordManager) {
    const std::vector<uint8_t> record = file.ReadAll(sessionID, true);
    NEVLoadMostUpdatedRecord(fieldManager, recordManager, record.data(), int32_t(record.size()));
}
