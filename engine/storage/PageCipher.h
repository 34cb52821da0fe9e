#pragma once
// The cipher interface through which an encrypted database file encrypts
// and decrypts page data and its control block, in place, same length in
// and out. The ciphers themselves belong to the encryption library; until
// one is installed, NEVPageCipher() is null and an encrypted file cannot be
// opened or created (the page manager raises a clear engine error instead
// of reading garbage).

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
};

// The installed cipher, or nullptr.
TNEVPageCipher* NEVPageCipher();
// Installs a cipher (nullptr removes it); the caller keeps it alive.
void NEVSetPageCipher(TNEVPageCipher* cipher);
