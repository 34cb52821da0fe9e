#pragma once
// The standard page ciphers: the eight cipher codes of TNEVCryptoAlgorithm,
// each a block cipher in CBC mode with ciphertext stealing (the output is as
// long as the input, any length of at least one cipher block), keyed by a
// hash of the password:
//
//   code  cipher            key                       hash of the password
//   0     Rijndael (AES)    128 bit                   RIPEMD-128
//   1     Rijndael (AES)    256 bit                   RIPEMD-256
//   2     DES               56 bit (first 8 bytes)    RIPEMD-128
//   3     two-key 3DES      112 bit (16 bytes)        RIPEMD-128
//   4     Blowfish          256 bit                   RIPEMD-256
//   5     Twofish           128 bit                   RIPEMD-128
//   6     Twofish           256 bit                   RIPEMD-256
//   7     Square            128 bit                   RIPEMD-128
//
// The IV of a buffer is derived from the key and the page number (the
// control block counts as page -1), so equal pages encrypt differently and a
// page can be decrypted on its own. Key material lives only in wiped buffers
// for the length of one call.
//
// How strong this is, plainly: the format fixes the key derivation, so it
// cannot be improved without making files the other edition cannot open.
//   - The key is one unsalted hash of the password in the single-byte code
//     page (characters the code page cannot hold become '?', so passwords
//     differing only in such characters open the same file). There is no
//     salt and no iteration count: equal passwords give equal keys in every
//     file, and guessing costs one hash per try.
//   - The password check is a CRC-32 of the decrypted control block, which
//     tells a wrong password from a right one but is no authentication.
// It keeps a casual reader out of the file; it does not stand up to a
// determined attack on a weak password.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/storage/PageCipher.h"

class TNEVStandardPageCipher final : public TNEVPageCipher {
public:
    bool Supports(uint8_t cryptoAlgorithm) const override;
    // The control block: IV of page -1.
    void EncryptBuffer(uint8_t cryptoAlgorithm, const std::string& password, void* buffer, size_t size) override;
    void DecryptBuffer(uint8_t cryptoAlgorithm, const std::string& password, void* buffer, size_t size) override;
    void EncryptPageData(uint8_t cryptoAlgorithm, const std::string& password, int32_t pageNo, void* buffer,
                         size_t size) override;
    void DecryptPageData(uint8_t cryptoAlgorithm, const std::string& password, int32_t pageNo, void* buffer,
                         size_t size) override;
};

// The process's one standard cipher (installed as NEVPageCipher() from the start).
TNEVPageCipher& NEVStandardPageCipher();

// The cipher block size of a cipher code (8 or 16), 0 for an unknown code.
size_t NEVCipherBlockSize(uint8_t cryptoAlgorithm);
