/*
 * Supplies page-type names and checks, fresh page headers and the process-wide page cipher. The
 * two type functions share one name table but treat a type beyond it differently: one raises, the
 * other puts the number in its message.
 */
#include "engine/storage/DiskFormat.h"

#include <atomic>
#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/PageCipher.h"
#include "engine/storage/PageCiphers.h"

namespace {

// Indexed by TNEVPageType, so the order must follow the enum: entry 3 is ptPFS, entry 12
// ptTableIndex.
constexpr const char* kPageTypeNames[] = {
    "Unknown Page",         "Empty Page",          "EAM Page",
    "PFS Page",             "FileSystemDirectory Page", "ActiveSessionList Page",
    "TableList Page",       "TableLocks Page",     "TableMetaData Page",
    "TableMostUpdated Page", "TableRecord Page",   "TableBlob Page",
    "TableIndex Page",
};

std::atomic<TNEVPageCipher*> gPageCipher{&NEVStandardPageCipher()};

}  // namespace

std::string NEVPageTypeName(uint16_t pageType) {
    if (pageType >= std::size(kPageTypeNames))
        NEVRaiseKind(platform::ErrorKind::Damaged, 30382, "Unknown Page Type: (%d)", int(pageType));
    return kPageTypeNames[pageType];
}

void NEVCheckPageType(uint16_t found, uint16_t expected, int32_t nativeError) {
    if (found == expected) return;
    // Doesn't use NEVPageTypeName, which would raise 30382 for a type such as 13 and hide the
    // caller's nativeError.
    auto name = [](uint16_t type) {
        return type < std::size(kPageTypeNames) ? std::string(kPageTypeNames[type])
                                                : "Unknown Page Type: (" + std::to_string(type) + ")";
    };
    NEVRaiseKind(platform::ErrorKind::Damaged, nativeError,
                 "Wrong page type. Found '%s', but expecting: '%s'", name(found), name(expected));
}

void NEVInitPageHeader(TNEVDiskPageHeader& header) {
    // Clears the reserved bytes and checksum too; only fields whose unset value is not zero need
    // setting afterwards.
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.Signature, kNEVPageSignature, sizeof header.Signature);
    header.NextPageNo = -1;
    header.ObjectID = -1;
    header.RecordID.PageNo = -1;
    header.RecordID.PageItemNo = 0;
}

TNEVPageCipher* NEVPageCipher() { return gPageCipher.load(); }

// The pointer is swapped atomically but not owned, so the cipher must outlive its use.
void NEVSetPageCipher(TNEVPageCipher* cipher) { gPageCipher.store(cipher); }
