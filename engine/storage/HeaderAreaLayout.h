#pragma once
// Where the records of a database file's header area lie: the header
// (where its signature was found; 0 in a file this engine wrote), the
// crypto header after it, the locked-bytes area, the 4-byte object id
// counter and the first page. Each follows the one before:
//   CryptoHeader = DBHeader + header size
//   LockedBytes  = CryptoHeader + crypto header size
//   LastObjectID = LockedBytes + locked-bytes size
//   FirstPage    = LastObjectID + 4
// The defaults are those of a file this engine creates.

#include <cstdint>

#include "engine/storage/DiskFormat.h"

struct TNEVHeaderAreaLayout {
    int64_t OffsetToDBHeader = 0;
    int64_t OffsetToCryptoHeader = kNEVDBHeaderSize;
    int64_t OffsetToLockedBytes = kNEVDBHeaderSize + kNEVCryptoHeaderSize;
    int64_t OffsetToLastObjectID = kNEVDBHeaderSize + kNEVCryptoHeaderSize + kNEVLockedBytesSize;
    int64_t OffsetToFirstPage = kNEVHeaderAreaSize;
};
