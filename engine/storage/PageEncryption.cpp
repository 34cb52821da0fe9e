/*
 * Applies the file's password to the control block and to page data, looking the cipher up through
 * CipherFor on each call. SealControlBlock and CheckControlBlock are counterparts, and the check
 * also sets the cipher code that SealWrittenPage uses later. DecryptReadPage works on the page's
 * own buffer, while SealWrittenPage only fills the header and leaves the encryption to its caller.
 */
#include "engine/storage/PageEncryption.h"

#include <cstring>

#include "engine/foundation/NEVCompression.h"
#include "engine/foundation/NEVExcept.h"
#include "platform/SystemInfo.h"

namespace {

constexpr size_t kControlBlockSize = sizeof(TNEVCryptoHeader::ControlBlock);

}  // namespace

TNEVPageCipher& TNEVPageEncryption::CipherFor(uint8_t cryptoAlgorithm, const std::string& fileName) const {
    TNEVPageCipher* cipher = NEVPageCipher();
    if (!cipher || !cipher->Supports(cryptoAlgorithm))
        NEVRaise(
            30470,
            "Cannot use database file '%s': its pages are encrypted with cipher %d, which is not available",
            fileName, int(cryptoAlgorithm));
    return *cipher;
}

void TNEVPageEncryption::SealControlBlock(TNEVCryptoHeader& cryptoHeader, const std::string& fileName) const {
    cryptoHeader.CryptoAlgorithm = FPassword.CryptoAlgorithm;
    for (uint8_t& b : cryptoHeader.ControlBlock) b = uint8_t(platform::RandomNumber(255));
    // The CRC covers the plain bytes, because CheckControlBlock compares it after decrypting;
    // taken after encryption, it would make the right password fail.
    cryptoHeader.ControlBlockCRC = NEVCrc32(cryptoHeader.ControlBlock, kControlBlockSize);
    CipherFor(FPassword.CryptoAlgorithm, fileName)
        .EncryptBuffer(FPassword.CryptoAlgorithm, FPassword.Password, cryptoHeader.ControlBlock,
                       kControlBlockSize);
}

void TNEVPageEncryption::CheckControlBlock(const TNEVCryptoHeader& cryptoHeader,
                                           const std::string& fileName) {
    // The code from the file replaces the one in FPassword, and it stays replaced even when the
    // check below raises.
    FPassword.CryptoAlgorithm = TNEVCryptoAlgorithm(cryptoHeader.CryptoAlgorithm);
    uint8_t block[kControlBlockSize];
    // Ciphers work in place, so the copy keeps the caller's header in its encrypted form.
    std::memcpy(block, cryptoHeader.ControlBlock, sizeof block);
    CipherFor(FPassword.CryptoAlgorithm, fileName)
        .DecryptBuffer(FPassword.CryptoAlgorithm, FPassword.Password, block, sizeof block);
    if (NEVCrc32(block, sizeof block) != cryptoHeader.ControlBlockCRC)
        NEVRaiseKind(platform::ErrorKind::WrongPassword, 30445, "Cannot open database - incorrect password");
}

void TNEVPageEncryption::DecryptReadPage(TNEVPage* page, int32_t pageDataSize, bool ignoreCRCErrors,
                                         const std::string& fileName) const {
    TNEVDiskPageHeader* header = page->PageHeader();
    // The cipher code comes from the page's own header, not from FPassword, so a page is decrypted
    // with the cipher recorded when it was written. Only the data after the header is decrypted.
    CipherFor(header->Cipherype, fileName)
        .DecryptPageData(header->Cipherype, FPassword.Password, page->PageNo(), page->PageData(),
                         pageDataSize);
    // When this raises, the page buffer already holds the decrypted result rather than the bytes
    // read, so the page must be read again before another attempt.
    if (!ignoreCRCErrors && NEVCrc32(page->PageData(), pageDataSize) != header->CRC32)
        NEVRaiseKind(platform::ErrorKind::Damaged, 30446, "Decrypt page error. Check CRC failed. PageNo: %d",
                     page->PageNo());
}

TNEVPageCipher& TNEVPageEncryption::SealWrittenPage(TNEVPage* page, int32_t pageDataSize,
                                                    const std::string& fileName) const {
    TNEVDiskPageHeader* header = page->PageHeader();
    header->Cipherype = FPassword.CryptoAlgorithm;
    // Must run while the data is still plain, since DecryptReadPage compares the CRC after
    // decryption.
    header->CRC32 = NEVCrc32(page->PageData(), pageDataSize);
    return CipherFor(FPassword.CryptoAlgorithm, fileName);
}
