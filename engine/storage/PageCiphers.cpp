/*
 * Encrypts and decrypts buffers in place under eight cipher codes, keeping their length. The
 * encrypt and decrypt methods all lead to Apply, which refuses unknown codes and short buffers,
 * hashes the password and picks the block cipher; Transform then derives the IV and keys the mode,
 * and RunCts processes the data. Digest, IV and mode are built anew in each call, so buffers can
 * be processed in any order. A buffer decrypts correctly only with the code, password, page number
 * and size it was encrypted with.
 */
#include "engine/storage/PageCiphers.h"

#include <crypto++/aes.h>
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/modes.h>
#include <crypto++/ripemd.h>
#include <crypto++/secblock.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskFormat.h"

namespace {

constexpr int32_t kControlBlockPageNo = -1;
// Separates the IV hash input from anything else hashed with the key.
constexpr char kIVLabel[] = "NEV page IV";

// Must name every code to which Apply gives a 32-byte key: RIPEMD-128 yields only 16 bytes, so a
// 32-byte key taken from it would read past the digest.
bool UsesLongHash(uint8_t algorithm) {
    return algorithm == craRijndael_256 || algorithm == craBlowfish || algorithm == craTwofish_256;
}

// The password hash the cipher code selects: RIPEMD-256 or RIPEMD-128.
CryptoPP::SecByteBlock PasswordDigest(uint8_t algorithm, const std::string& password) {
    const auto* bytes = reinterpret_cast<const CryptoPP::byte*>(password.data());
    if (UsesLongHash(algorithm)) {
        CryptoPP::SecByteBlock digest(CryptoPP::RIPEMD256::DIGESTSIZE);
        CryptoPP::RIPEMD256().CalculateDigest(digest, bytes, password.size());
        return digest;
    }
    CryptoPP::SecByteBlock digest(CryptoPP::RIPEMD128::DIGESTSIZE);
    CryptoPP::RIPEMD128().CalculateDigest(digest, bytes, password.size());
    return digest;
}

// IV := the first block of RIPEMD-128(label, digest, page number LE): secret
// (it depends on the key) and different for every page.
CryptoPP::SecByteBlock PageIV(const CryptoPP::SecByteBlock& digest, int32_t pageNo, size_t blockSize) {
    CryptoPP::RIPEMD128 hash;
    // The - 1 leaves out the terminating zero, so 11 label bytes are hashed. Changing the label
    // changes every IV, and existing files would no longer decrypt.
    hash.Update(reinterpret_cast<const CryptoPP::byte*>(kIVLabel), sizeof kIVLabel - 1);
    // The whole digest goes in, even for single DES, whose key is only its first 8 bytes.
    hash.Update(digest, digest.size());
    const uint32_t no = uint32_t(pageNo);
    // The bytes are taken by shifts, so the IV does not depend on the machine's byte order. Page
    // 258 gives 02 01 00 00, and page -1 gives FF FF FF FF.
    const CryptoPP::byte le[4] = {CryptoPP::byte(no), CryptoPP::byte(no >> 8), CryptoPP::byte(no >> 16),
                                  CryptoPP::byte(no >> 24)};
    hash.Update(le, sizeof le);
    CryptoPP::SecByteBlock full(CryptoPP::RIPEMD128::DIGESTSIZE);
    hash.Final(full);
    // Copies the first blockSize bytes of the 16-byte hash: 8 for the DES and Blowfish codes, all
    // 16 for the others.
    return CryptoPP::SecByteBlock(full, blockSize);
}

// CBC with ciphertext stealing over the whole buffer, in place. All but the
// last (size mod block, or a whole block) + one block go through plain CBC;
// the tail of one to two blocks is stolen. A buffer of exactly one block is
// plain CBC.
template <class Mode>
void RunCts(Mode& mode, uint8_t* data, size_t size) {
    const size_t block = mode.MandatoryBlockSize();
    // Stealing needs a full block in front of the last one, so a single block cannot take the path
    // below.
    if (size == block) {
        mode.ProcessData(data, data, size);
        return;
    }
    // With 16-byte blocks, 40 bytes give rest 8, tail 24, head 16; 48 bytes give rest 0, tail 32,
    // head 16; 20 bytes give tail 20 and head 0. The head is thus always a multiple of the block
    // size, as ProcessData requires.
    const size_t rest = size % block;
    const size_t tail = block + (rest == 0 ? block : rest);
    const size_t head = size - tail;
    if (head) mode.ProcessData(data, data, head);
    // The tail is at most two blocks, so 32 bytes suffice for block sizes up to 16; a cipher with
    // larger blocks would need larger buffers.
    uint8_t in[32];
    uint8_t out[32];
    std::memcpy(in, data + head, tail);
    // Continues the CBC chain that the head left in the mode object, so it must come after the
    // head.
    mode.ProcessLastBlock(out, tail, in, tail);
    std::memcpy(data + head, out, tail);
    // One of the two buffers holds plaintext: the input when encrypting, the output when
    // decrypting.
    CryptoPP::SecureWipeBuffer(in, sizeof in);
    CryptoPP::SecureWipeBuffer(out, sizeof out);
}

template <class Cipher>
void Transform(bool encrypt, const CryptoPP::SecByteBlock& digest, size_t keyLength, int32_t pageNo, uint8_t* data,
               size_t size) {
    const size_t block = Cipher::BLOCKSIZE;
    const CryptoPP::SecByteBlock iv = PageIV(digest, pageNo, block);
    if (encrypt) {
        // Encryption and Decryption are separate types in Crypto++, hence the two branches; key
        // and IV are the same in both.
        typename CryptoPP::CBC_CTS_Mode<Cipher>::Encryption mode;
        mode.SetKeyWithIV(digest, keyLength, iv, iv.size());
        RunCts(mode, data, size);
    } else {
        typename CryptoPP::CBC_CTS_Mode<Cipher>::Decryption mode;
        mode.SetKeyWithIV(digest, keyLength, iv, iv.size());
        RunCts(mode, data, size);
    }
}

void Apply(bool encrypt, uint8_t algorithm, const std::string& password, int32_t pageNo, void* buffer, size_t size) {
    const size_t block = NEVCipherBlockSize(algorithm);
    if (block == 0) NEVRaise(30490, "Unknown cipher code %d", int(algorithm));
    // RunCts relies on this: with fewer bytes than one block, its head length would wrap around
    // below zero.
    if (size < block)
        NEVRaise(30491, "Cannot encrypt %d bytes with cipher %d: its block is %d bytes", int64_t(size), int(algorithm),
                 int64_t(block));
    const CryptoPP::SecByteBlock digest = PasswordDigest(algorithm, password);
    auto* data = static_cast<uint8_t*>(buffer);
    // The key is the first keyLength bytes of the digest. Each length must fit both the cipher and
    // the digest size chosen by UsesLongHash. A new code needs a case here and in
    // NEVCipherBlockSize, which already turned away the codes that would reach the default.
    switch (algorithm) {
        case craRijndael_128: Transform<CryptoPP::AES>(encrypt, digest, 16, pageNo, data, size); break;
        case craRijndael_256: Transform<CryptoPP::AES>(encrypt, digest, 32, pageNo, data, size); break;
        case craDES_Single: Transform<CryptoPP::DES>(encrypt, digest, 8, pageNo, data, size); break;
        case craDES_Triple: Transform<CryptoPP::DES_EDE2>(encrypt, digest, 16, pageNo, data, size); break;
        case craBlowfish: Transform<CryptoPP::Blowfish>(encrypt, digest, 32, pageNo, data, size); break;
        case craTwofish_128: Transform<CryptoPP::Twofish>(encrypt, digest, 16, pageNo, data, size); break;
        case craTwofish_256: Transform<CryptoPP::Twofish>(encrypt, digest, 32, pageNo, data, size); break;
        case craSquare: Transform<CryptoPP::Square>(encrypt, digest, 16, pageNo, data, size); break;
        default: break;
    }
}

}  // namespace

size_t NEVCipherBlockSize(uint8_t cryptoAlgorithm) {
    switch (cryptoAlgorithm) {
        case craRijndael_128:
        case craRijndael_256:
        case craTwofish_128:
        case craTwofish_256:
        case craSquare: return 16;
        case craDES_Single:
        case craDES_Triple:
        case craBlowfish: return 8;
        default: return 0;
    }
}

bool TNEVStandardPageCipher::Supports(uint8_t cryptoAlgorithm) const { return NEVCipherBlockSize(cryptoAlgorithm) != 0; }

void TNEVStandardPageCipher::EncryptBuffer(uint8_t cryptoAlgorithm, const std::string& password, void* buffer,
                                           size_t size) {
    Apply(true, cryptoAlgorithm, password, kControlBlockPageNo, buffer, size);
}

void TNEVStandardPageCipher::DecryptBuffer(uint8_t cryptoAlgorithm, const std::string& password, void* buffer,
                                           size_t size) {
    Apply(false, cryptoAlgorithm, password, kControlBlockPageNo, buffer, size);
}

void TNEVStandardPageCipher::EncryptPageData(uint8_t cryptoAlgorithm, const std::string& password, int32_t pageNo,
                                             void* buffer, size_t size) {
    Apply(true, cryptoAlgorithm, password, pageNo, buffer, size);
}

void TNEVStandardPageCipher::DecryptPageData(uint8_t cryptoAlgorithm, const std::string& password, int32_t pageNo,
                                             void* buffer, size_t size) {
    Apply(false, cryptoAlgorithm, password, pageNo, buffer, size);
}

// Built on the first call and kept until the process ends, so the reference can be installed
// without further care for its lifetime.
TNEVPageCipher& NEVStandardPageCipher() {
    static TNEVStandardPageCipher cipher;
    return cipher;
}
