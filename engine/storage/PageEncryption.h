#pragma once
// TNEVPageEncryption: the password of an encrypted database file and what
// it does to the file's bytes.
//
//   control block  the crypto header's 256-byte block: random bytes whose
//                  CRC-32 is stored beside them, then encrypted with the
//                  password. Opening decrypts a copy; a CRC that differs
//                  means a wrong password (30445).
//   page data      every page but the free-space map's, after its header:
//                  its CRC-32 and cipher code go into the page header, the
//                  data is encrypted in the written copy only (the cached
//                  page stays plain) and decrypted after a read, where the
//                  CRC is checked (30446) unless CRC errors are ignored.
//
// The cipher comes from NEVPageCipher(); a file whose cipher code it does
// not support is refused (30470) before anything is read or written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/storage/DiskFormat.h"
#include "engine/storage/Page.h"
#include "engine/storage/PageCipher.h"

class TNEVPageEncryption {
public:
    const TNEVPassword& Password() const { return FPassword; }
    void SetPassword(const TNEVPassword& password) { FPassword = password; }

    // The cipher of a cipher code; 30470 naming `fileName` when none.
    TNEVPageCipher& CipherFor(uint8_t cryptoAlgorithm, const std::string& fileName) const;

    // A new file's control block, sealed with the password.
    void SealControlBlock(TNEVCryptoHeader& cryptoHeader, const std::string& fileName) const;
    // An opened file's: the password's cipher taken from the header, 30445
    // when the password does not open the block.
    void CheckControlBlock(const TNEVCryptoHeader& cryptoHeader, const std::string& fileName);

    // A page just read: its data decrypted, its CRC checked unless
    // `ignoreCRCErrors`.
    void DecryptReadPage(TNEVPage* page, int32_t pageDataSize, bool ignoreCRCErrors,
                         const std::string& fileName) const;
    // A page about to be written: its CRC and cipher code set in its header;
    // returns the cipher to encrypt its data with.
    TNEVPageCipher& SealWrittenPage(TNEVPage* page, int32_t pageDataSize, const std::string& fileName) const;
    void EncryptPageData(TNEVPageCipher& cipher, int32_t pageNo, void* data, int32_t pageDataSize) const {
        cipher.EncryptPageData(FPassword.CryptoAlgorithm, FPassword.Password, pageNo, data, pageDataSize);
    }
    void DecryptPageData(TNEVPageCipher& cipher, int32_t pageNo, void* data, int32_t pageDataSize) const {
        cipher.DecryptPageData(FPassword.CryptoAlgorithm, FPassword.Password, pageNo, data, pageDataSize);
    }

private:
    TNEVPassword FPassword;
};
