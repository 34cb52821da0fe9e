#pragma once
// The cipher interface through which an encrypted database file encrypts
// and decrypts page data and its control block, in place, same length in
// and out. The standard ciphers (engine/storage/PageCiphers.h) are installed
// from the start; with none installed (NEVSetPageCipher(nullptr))
// an encrypted file cannot be opened or created (the page manager raises a
// clear engine error instead of reading garbage).

#include <cstddef>
#include <cstdint>
#include <string>

class TNEVPageCipher {
public:
    virtual ~TNEVPageCipher() = default;
    // True when the cipher code (TNEVCryptoAlgorithm) is supported.
    virtual bool Supports(uint8_t cryptoAlgorithm) const = 0;
    virtual void EncryptBuffer(uint8_t cryptoAlgorithm, const std::string& password, void* buffer, size_t size) = 0;
    virtual void DecryptBuffer(uint8_t cryptoAlgorithm, const std::string& password, void* buffer, size_t size) = 0;
    // The same for page data: `pageNo` lets a cipher give every page its own
    // IV, so that equal pages are not stored as equal bytes. A cipher that
    // needs no per-page IV keeps these defaults.
    virtual void EncryptPageData(uint8_t cryptoAlgorithm, const std::string& password, int32_t pageNo, void* buffer,
                                 size_t size) {
        (void)pageNo;
        EncryptBuffer(cryptoAlgorithm, password, buffer, size);
    }
    virtual void DecryptPageData(uint8_t cryptoAlgorithm, const std::string& password, int32_t pageNo, void* buffer,
                                 size_t size) {
        (void)pageNo;
        DecryptBuffer(cryptoAlgorithm, password, buffer, size);
    }
};

// The installed cipher, or nullptr.
TNEVPageCipher* NEVPageCipher();
// Installs a cipher (nullptr removes it); the caller keeps it alive.
void NEVSetPageCipher(TNEVPageCipher* cipher);
