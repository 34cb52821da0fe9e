/*
 * Runs the standard page cipher through the codes in kAllCodes and checks properties of the output
 * instead of fixed cipher text. Buffers are transformed in place, so a clear copy is kept for
 * comparison. Password and page number go with each page call, and decryption needs the same pair
 * as encryption. A length need not be a multiple of the block size, but it must cover at least one
 * block.
 */
#include "engine/storage/PageCiphers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskFormat.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

// The loops below see only the codes listed here, so a new algorithm stays untested until it is
// added.
constexpr uint8_t kAllCodes[] = {craRijndael_128, craRijndael_256, craDES_Single, craDES_Triple,
                                 craBlowfish,     craTwofish_128,  craTwofish_256, craSquare};

// The text repeats every 12 bytes, so clear blocks that lie 12 * b bytes apart are equal for any
// block size b. The page test relies on this when it looks for repeated cipher blocks.
std::vector<uint8_t> Text(size_t size) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = uint8_t("record data "[i % 12]);
    return v;
}

TEST(CipherTest, EveryCodeKeepsTheLengthAndRoundTripsAnyLengthFromOneBlock) {
    TNEVPageCipher& cipher = NEVStandardPageCipher();
    for (uint8_t code : kAllCodes) {
        ASSERT_TRUE(cipher.Supports(code));
        const size_t block = NEVCipherBlockSize(code);
        // One block, one byte past it, a whole number of blocks, an odd page
        // data size (4056 - 40) and the control block.
        for (size_t size : {block, block + 1, 2 * block, 2 * block + 3, size_t(4016), size_t(256)}) {
            const std::vector<uint8_t> clear = Text(size);
            std::vector<uint8_t> data = clear;
            cipher.EncryptPageData(code, "s3cret", 7, data.data(), data.size());
            ASSERT_EQ(data.size(), size);
            EXPECT_NE(data, clear) << "code " << int(code) << " size " << size;
            // Stealing touches the last two blocks: the tail must not stay clear.
            EXPECT_NE(std::memcmp(data.data() + size - block, clear.data() + size - block, block), 0);
            cipher.DecryptPageData(code, "s3cret", 7, data.data(), data.size());
            EXPECT_EQ(data, clear) << "code " << int(code) << " size " << size;
        }
    }
}

TEST(CipherTest, EqualPagesEncryptDifferentlyAndOnlyTheRightPasswordDecrypts) {
    TNEVPageCipher& cipher = NEVStandardPageCipher();
    for (uint8_t code : kAllCodes) {
        const std::vector<uint8_t> clear = Text(4016);
        std::vector<uint8_t> page5 = clear, page6 = clear, block = clear;
        cipher.EncryptPageData(code, "s3cret", 5, page5.data(), page5.size());
        cipher.EncryptPageData(code, "s3cret", 6, page6.data(), page6.size());
        // EncryptBuffer takes no page number, yet its first block must still differ from the one
        // made for page 5.
        cipher.EncryptBuffer(code, "s3cret", block.data(), block.size());
        const size_t b = NEVCipherBlockSize(code);
        EXPECT_NE(std::memcmp(page5.data(), page6.data(), b), 0) << "same first block on two pages, code " << int(code);
        EXPECT_NE(std::memcmp(page5.data(), block.data(), b), 0);

        // Within a page no two cipher blocks repeat although the clear text does.
        EXPECT_NE(std::memcmp(page5.data(), page5.data() + 12 * b, b), 0);

        std::vector<uint8_t> wrong = page5;
        cipher.DecryptPageData(code, "S3cret", 5, wrong.data(), wrong.size());
        EXPECT_NE(wrong, clear);
        std::vector<uint8_t> otherPage = page5;
        cipher.DecryptPageData(code, "s3cret", 6, otherPage.data(), otherPage.size());
        EXPECT_NE(otherPage, clear);
    }
}

TEST(CipherTest, CodesDifferAndBadInputsAreRefused) {
    TNEVPageCipher& cipher = NEVStandardPageCipher();
    std::vector<std::vector<uint8_t>> outputs;
    for (uint8_t code : kAllCodes) {
        std::vector<uint8_t> data = Text(64);
        cipher.EncryptPageData(code, "pw", 3, data.data(), data.size());
        // Each output is compared with those of all earlier codes, which covers every pair of
        // codes.
        for (const auto& seen : outputs) EXPECT_NE(seen, data) << "code " << int(code);
        outputs.push_back(data);
    }
    EXPECT_FALSE(cipher.Supports(8));
    std::vector<uint8_t> data = Text(64);
    EXPECT_NEV_ERROR(cipher.EncryptPageData(8, "pw", 0, data.data(), data.size()), 30490, "Unknown cipher code 8");
    // The buffer holds 64 bytes, but the call is told 15, one short of a 16-byte Rijndael block.
    EXPECT_NEV_ERROR(cipher.EncryptPageData(craRijndael_128, "pw", 0, data.data(), 15), 30491,
                     "Cannot encrypt 15 bytes with cipher 0");
    EXPECT_EQ(data, Text(64)) << "a refused buffer is left as it was";
}

TEST(CipherTest, TheStandardCipherIsInstalledFromTheStart) {
    // This compares addresses, so tests in the same process that swap the cipher must put the
    // standard one back.
    EXPECT_EQ(NEVPageCipher(), &NEVStandardPageCipher());
}

}  // namespace
