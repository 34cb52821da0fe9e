#pragma once
// TNEVHeaderAreaRecords: the in-memory copies of the two header-area records
// that follow the database header, and their reads and writes at the offsets
// of the area's layout:
//  - the crypto header (TNEVCryptoHeader, kNEVCryptoHeaderSize bytes), whose
//    control block tells whether a password is right;
//  - the locked-bytes area (TNEVLockedBytes), the byte-lock targets; only
//    its size is read back, since its bytes carry no data.
// Each read or write first checks that the file is open (the record's own
// code), then raises the file layer's read or write error.

#include <cstdint>

#include "engine/storage/DatabaseFile.h"
#include "engine/storage/DiskFormat.h"
#include "engine/storage/HeaderAreaLayout.h"

class TNEVHeaderAreaRecords {
public:
    TNEVHeaderAreaRecords(TNEVDatabaseFile& file, const TNEVHeaderAreaLayout& layout)
        : FFile(file), FLayout(layout) {}

    // The records of a new file: zeroed, each with its own size.
    void Init();
    void LoadCryptoHeader();
    void SaveCryptoHeader();
    void LoadLockedBytes();
    void SaveLockedBytes();

    TNEVCryptoHeader& CryptoHeader() { return FCryptoHeader; }
    const TNEVLockedBytes& LockedBytes() const { return FLockedBytes; }

private:
    void CheckOpened(int32_t errorCode) const;

    TNEVDatabaseFile& FFile;
    const TNEVHeaderAreaLayout& FLayout;
    TNEVCryptoHeader FCryptoHeader{};
    TNEVLockedBytes FLockedBytes{};
};
