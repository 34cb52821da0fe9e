/*
 * Moves the two header-area records between memory and the file, each as a raw block at its layout
 * offset. Init prepares both for a new file, and the Save methods write whatever the memory copies
 * hold at that moment.
 */
#include "engine/storage/HeaderAreaRecords.h"

#include <cstring>

#include "engine/foundation/NEVExcept.h"

void TNEVHeaderAreaRecords::Init() {
    // The records are written as raw memory, so zeroing them first keeps leftover bytes out of a
    // new file.
    std::memset(&FLockedBytes, 0, sizeof FLockedBytes);
    FLockedBytes.LockedByteSize = kNEVLockedBytesSize;
    std::memset(&FCryptoHeader, 0, sizeof FCryptoHeader);
    FCryptoHeader.CryptoHeaderSize = kNEVCryptoHeaderSize;
}

void TNEVHeaderAreaRecords::CheckOpened(int32_t errorCode) const {
    if (!FFile.IsOpened()) NEVRaise(errorCode, "Error - database file is not opened.");
}

void TNEVHeaderAreaRecords::LoadCryptoHeader() {
    CheckOpened(30436);
    FFile.ReadBuffer(&FCryptoHeader, sizeof FCryptoHeader, FLayout.OffsetToCryptoHeader, 30439);
}

void TNEVHeaderAreaRecords::SaveCryptoHeader() {
    CheckOpened(30437);
    FFile.WriteBuffer(&FCryptoHeader, sizeof FCryptoHeader, FLayout.OffsetToCryptoHeader, 30438);
}

void TNEVHeaderAreaRecords::LoadLockedBytes() {
    CheckOpened(30441);
    // Only the size field is overwritten; the rest of FLockedBytes keeps its memory contents.
    FFile.ReadBuffer(&FLockedBytes.LockedByteSize, sizeof FLockedBytes.LockedByteSize, FLayout.OffsetToLockedBytes,
                     30442);
}

void TNEVHeaderAreaRecords::SaveLockedBytes() {
    CheckOpened(30443);
    FFile.WriteBuffer(&FLockedBytes, sizeof FLockedBytes, FLayout.OffsetToLockedBytes, 30444);
}
