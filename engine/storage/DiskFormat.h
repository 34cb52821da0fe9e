#pragma once
// Byte layout of a desktop-edition database file: the header area and the
// page header. All integers are little-endian, all records packed.
//
//   offset from H        size                    content
//   0                    76                      TNEVDBHeader
//   76                   280                     TNEVCryptoHeader
//   356                  20                      TNEVLockedBytes
//   376                  4                       last object id (32-bit signed)
//   380                  TotalPageCount*PageSize pages 0 .. TotalPageCount-1
//
// H, the position of the database header, is 0 in every file the engine
// writes; a header found elsewhere on open moves every other offset with it.
// On open the later offsets are computed from the size fields stored in the
// records themselves, not from these constants.
//
// A page is PageSize bytes: the 40-byte TNEVDiskPageHeader, then PageSize-40
// bytes of page data. The page number is the page's index and is not stored.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/SecretMemory.h"

static_assert(std::endian::native == std::endian::little, "the stored records are mirrored by host structs");

inline constexpr char kNEVDatabaseSignature[16] = {'N', 'E', 'V', '0', 'R', 'A', 'T', 'E',
                                                   'D', 'A', 'T', 'A', 'B', 'A', 'S', 'E'};
inline constexpr char kNEVPageSignature[4] = {'N', 'E', 'V', 'P'};
inline constexpr double kNEVCurrentFormatVersion = 7.94;
// Files below this version are old-format files and ask for repair on open.
inline constexpr double kNEVFirstCurrentFormatVersion = 2.99;

inline constexpr int16_t kNEVDBHeaderSize = 76;
inline constexpr int16_t kNEVCryptoHeaderSize = 280;
inline constexpr int16_t kNEVLockedBytesSize = 20;
inline constexpr int64_t kNEVLastObjectIDSize = 4;
inline constexpr int64_t kNEVHeaderAreaSize = kNEVDBHeaderSize + kNEVCryptoHeaderSize + kNEVLockedBytesSize + 4;  // 380
inline constexpr uint16_t kNEVPageHeaderSize = 40;
inline constexpr uint16_t kNEVDefaultPageSize = 4096;
inline constexpr uint16_t kNEVDefaultPageCountInExtent = 8;

// WriteChangesState values: the file's crash marker.
inline constexpr uint8_t kNEVWriteChangesInProgress = 1;
inline constexpr uint8_t kNEVWriteChangesDone = 2;

// Page State values. Live pages carry 0 .. kNEVMaxLivePageState; a freed or
// unreadable page is marked kNEVInvalidPageState.
inline constexpr int32_t kNEVMaxLivePageState = 0x7FFFFFFC;
inline constexpr int32_t kNEVPageStateWrap = 0x7FFFFFFD;  // State + 1 reaching this becomes 0
inline constexpr int32_t kNEVInvalidPageState = 0x7FFFFFFF;
// AddPage gives a new page a random State in 0 .. this.
inline constexpr int32_t kNEVMaxInitialPageState = 0x3FFFFFFE;

#pragma pack(push, 1)

//   offset size field
//   0      16   Signature          "NEV0RATEDATABASE", no terminator
//   16     2    HeaderSize         76
//   18     8    Version            IEEE double; 7.94 for new files
//   26     2    PageSize           bytes per page, page header included
//   28     2    PageCountInExtent  pages per extent of the free-space map
//   30     4    TotalPageCount     pages in the file
//   34     4    LastUsedPageNo     highest used non-map page; -1 when none
//   38     4    State              +1 after every committed batch of writes
//   42     1    WriteChangesState  2 consistent, 1 a batch is being written
//   43     1    Encrypted          0 clear, 0xFF page data encrypted
//   44     32   Reserved           zero
struct TNEVDBHeader {
    char Signature[16];
    int16_t HeaderSize;
    double Version;
    uint16_t PageSize;
    uint16_t PageCountInExtent;
    int32_t TotalPageCount;
    int32_t LastUsedPageNo;
    int32_t State;
    uint8_t WriteChangesState;
    uint8_t Encrypted;
    uint8_t Reserved[32];
};
static_assert(sizeof(TNEVDBHeader) == 76);

//   offset size field
//   0      2    CryptoHeaderSize   280
//   2      1    CryptoAlgorithm    cipher code (0 when not encrypted)
//   3      1    CryptoMode         0
//   4      256  ControlBlock       random bytes stored encrypted with the password
//   260    4    ControlBlockCRC    engine checksum of the clear control block
//   264    16   Reserverd          zero
struct TNEVCryptoHeader {
    int16_t CryptoHeaderSize;
    uint8_t CryptoAlgorithm;
    uint8_t CryptoMode;
    uint8_t ControlBlock[256];
    uint32_t ControlBlockCRC;
    uint8_t Reserverd[16];
};
static_assert(sizeof(TNEVCryptoHeader) == 280);

//   offset size field
//   0      2    LockedByteSize     20
//   2      1    FSMByte            lock target of the free-space map
//   3      1    TablesByte         lock target of the table list guard
//   4      1    DBHeaderByte       lock target of the database header
//   5      15   Reserved           zero
// The three bytes are never read or written as data; only their positions
// (H+358, H+359, H+360) matter, as targets of one-byte locks.
struct TNEVLockedBytes {
    int16_t LockedByteSize;
    uint8_t FSMByte;
    uint8_t TablesByte;
    uint8_t DBHeaderByte;
    uint8_t Reserved[15];
};
static_assert(sizeof(TNEVLockedBytes) == 20);
inline constexpr int64_t kNEVFSMByteOffset = 2;
inline constexpr int64_t kNEVTablesByteOffset = 3;
inline constexpr int64_t kNEVDBHeaderByteOffset = 4;

// A record id or BLOB reference: page number (-1 none), then slot number.
struct TNEVPageItemID {
    int32_t PageNo;
    uint16_t PageItemNo;
};
static_assert(sizeof(TNEVPageItemID) == 6);

//   offset size field
//   0      4    Signature   "NEVP"
//   4      4    State       page version (see kNEV*PageState)
//   8      2    PageType    TNEVPageType
//   10     4    NextPageNo  next page of an internal file's chain; -1 none
//   14     4    CRC32       encrypted pages: checksum of the clear data; else 0
//   18     1    CRCType     0
//   19     1    HashType    0
//   20     1    Cipherype   encrypted pages: cipher code; else 0
//   21     1    MACType     0
//   22     4    ObjectID    owning object; -1 when not set
//   26     6    RecordID    back reference; (-1, 0) when not set
//   32     8    Reserved    zero
struct TNEVDiskPageHeader {
    char Signature[4];
    int32_t State;
    uint16_t PageType;
    int32_t NextPageNo;
    uint32_t CRC32;
    uint8_t CRCType;
    uint8_t HashType;
    uint8_t Cipherype;
    uint8_t MACType;
    int32_t ObjectID;
    TNEVPageItemID RecordID;
    uint8_t Reserved[8];
};
static_assert(sizeof(TNEVDiskPageHeader) == kNEVPageHeaderSize);
inline constexpr uint16_t kNEVPageStateOffset = 4;  // offsetof(TNEVDiskPageHeader, State)

#pragma pack(pop)

// Page types (TNEVDiskPageHeader::PageType).
enum TNEVPageType : uint16_t {
    ptUnknown = 0,
    ptEmpty = 1,
    ptEAM = 2,
    ptPFS = 3,
    ptFileSystemDirectory = 4,
    ptActiveSessionList = 5,
    ptTableList = 6,
    ptTableLocks = 7,
    ptTableMetaData = 8,
    ptTableMostUpdated = 9,
    ptTableRecord = 10,
    ptTableBlob = 11,
    ptTableIndex = 12,
};
// Passed as the expected type when any page type is acceptable.
inline constexpr uint16_t kNEVAnyPageType = 255;

// The display name of a page type ("PFS Page"); above 12: 30382.
std::string NEVPageTypeName(uint16_t pageType);
// Raises `nativeError` "Wrong page type. Found '%s', but expecting: '%s'"
// unless `found` equals `expected`.
void NEVCheckPageType(uint16_t found, uint16_t expected, int32_t nativeError);

// A freshly initialised page header: "NEVP", State 0, type 0, no next page,
// no checksum, ObjectID -1, RecordID (-1, 0).
void NEVInitPageHeader(TNEVDiskPageHeader& header);

// Cipher codes (TNEVCryptoHeader::CryptoAlgorithm, page Cipherype).
enum TNEVCryptoAlgorithm : uint8_t {
    craRijndael_128 = 0,
    craRijndael_256 = 1,
    craDES_Single = 2,
    craDES_Triple = 3,
    craBlowfish = 4,
    craTwofish_128 = 5,
    craTwofish_256 = 6,
    craSquare = 7,
};

// The database password and the cipher to use with it.
struct TNEVPassword {
    std::string Password;  // empty: no encryption
    TNEVCryptoAlgorithm CryptoAlgorithm = craRijndael_128;

    TNEVPassword() = default;
    TNEVPassword(std::string password, TNEVCryptoAlgorithm algorithm)
        : Password(std::move(password)), CryptoAlgorithm(algorithm) {
        platform::WipeSecret(password);  // a short text is copied by the move, not handed over
    }
    TNEVPassword(const TNEVPassword&) = default;
    TNEVPassword& operator=(const TNEVPassword&) = default;
    // Every copy of the password is overwritten when it goes.
    ~TNEVPassword() { platform::WipeSecret(Password); }
};
