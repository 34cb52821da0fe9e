// Reading a whole BLOB value straight from its stored bytes (ReadWholeValue)
// against reading it through a read stream: the same bytes for every stored
// form, no cache entry left, no page left pinned, and the same errors.
#include <gtest/gtest.h>

#include "engine/foundation/NEVMemoryStream.h"
#include "engine/tables/BlobSmallPage.h"
#include "tests/engine/tables/BlobTestSupport.h"

namespace {

using namespace blob_test;

struct StoredForm {
    const char* name;
    uint8_t algorithm;
    size_t size;
    bool text;  // compressible content
};

int32_t PinnedPages(const BlobTable& t) {
    const TNEVSessionPageInfo* session = t.Pages.Session(kSession);
    return session ? session->PinnedPageCount : 0;
}

TEST(BlobWholeValue, GivesWhatAReadStreamGivesForEveryStoredForm) {
    // Pages hold 4016 bytes of data: 4000 bytes is a small value, 3 pages' worth a large one.
    const StoredForm forms[] = {
        {"one byte", acaNone, 1, false},
        {"small", acaNone, 4000, false},
        {"large", acaNone, 3 * 4016 + 17, false},
        {"small compressed", acaZLIB, 3000, true},
        {"large compressed, several blocks", acaZLIB, 300 * 1024, false},
        {"large compressed text", acaBZIP, 200 * 1024, true},
    };
    for (const StoredForm& form : forms) {
        SCOPED_TRACE(form.name);
        BlobTable t(form.algorithm, 5, 65536);
        auto record = t.NewRecord();
        const auto value = form.text ? Text(form.size) : Bytes(form.size, uint32_t(form.size));
        t.Set(record, kBlobField, value);
        t.Post(record);
        std::vector<uint8_t> read(7, 0xAB);  // what was there before is replaced
        ASSERT_TRUE(t.Blobs->ReadWholeValue(kSession, record.data(), kBlobField, read));
        EXPECT_EQ(read, value);
        EXPECT_EQ(t.Blobs->BlobCacheCount(), 0u);
        EXPECT_EQ(PinnedPages(t), 0);
        EXPECT_EQ(t.Get(record, kBlobField), read);
    }
}

TEST(BlobWholeValue, NullAndUnnamedValuesAreEmptyAndCachedOrAmbiguousOnesGoThroughAStream) {
    BlobTable t;
    auto record = t.NewRecord();
    std::vector<uint8_t> read{1, 2, 3};
    ASSERT_TRUE(t.Blobs->ReadWholeValue(kSession, record.data(), kBlobField, read));
    EXPECT_TRUE(read.empty());

    // A value set but not yet stored lives in a cache entry: only a stream reads it.
    const auto value = Bytes(500, 3);
    t.Set(record, kBlobField, value);
    read = {1};
    EXPECT_FALSE(t.Blobs->ReadWholeValue(kSession, record.data(), kBlobField, read));
    EXPECT_TRUE(read.empty());
    t.Post(record);
    ASSERT_TRUE(t.Blobs->ReadWholeValue(kSession, record.data(), kBlobField, read));
    EXPECT_EQ(read, value);

    // Item 255 may name either form: the stream path tries both.
    const TNEVPageItemID stored = t.Reference(record, kBlobField);
    t.SetReference(record, kBlobField, {stored.PageNo, kNEVAmbiguousBlobItemNo});
    EXPECT_FALSE(t.Blobs->ReadWholeValue(kSession, record.data(), kBlobField, read));
    t.SetReference(record, kBlobField, stored);
}

TEST(BlobWholeValue, AValueThatIsNotThereRaisesEachPathsOwnCodeAndLeavesNothingPinned) {
    BlobTable t;
    auto record = t.NewRecord();
    t.Set(record, kBlobField, Bytes(100, 9));
    t.Post(record);
    const TNEVPageItemID ref = t.Reference(record, kBlobField);
    std::vector<uint8_t> read;
    // The whole-value reader raises its own code; a large value is read from
    // its pages by the large-value reader, which raises one of its own.
    const struct {
        TNEVPageItemID ref;
        int code;
    } missing[] = {
        {{ref.PageNo, 7}, 30736},                // an item not on the page
        {{9999, 3}, 30736},                      // a page past the end
        {{9999, kNEVLargeBlobItemNo}, 30785},    // a large value on a page past the end
    };
    for (const auto& [m, code] : missing) {
        SCOPED_TRACE(m.PageItemNo);
        t.SetReference(record, kBlobField, m);
        EXPECT_NEV_ERROR_CODE(t.Blobs->ReadWholeValue(kSession, record.data(), kBlobField, read), code);
        TNEVMemoryStream out;
        TNEVBLOBDescriptor d;
        EXPECT_NEV_ERROR_CODE(
            t.Blobs->CopyBlobFromRecordBufferToStream(kSession, record.data(), out, d, kBlobField), 20162);
        EXPECT_EQ(PinnedPages(t), 0);
        EXPECT_EQ(t.Blobs->BlobCacheCount(), 0u);
        t.Pages.CancelChanges(kSession);
    }
    t.SetReference(record, kBlobField, ref);
}

TEST(BlobWholeValue, AValueStoredAsItIsWithFewerBytesThanItsSizeRaisesEachPathsOwnCode) {
    BlobTable t(acaNone, 5, 65536);
    auto record = t.NewRecord();
    t.Set(record, kBlobField, Bytes(300, 4));
    t.Post(record);
    const TNEVPageItemID ref = t.Reference(record, kBlobField);
    {
        // The entry claims one byte more than it stores (its page is changed in the cache only).
        TNEVPageGuard page = NEVGetBlobPage(t.Pages, kSession, ref.PageNo, 1);
        const TNEVSmallBlobPage view(page.get());
        const int32_t entry = view.FindEntry(uint16_t(ref.PageItemNo));
        ASSERT_GE(entry, 0);
        TNEVBlobHeader header = view.EntryHeader(entry);
        ASSERT_EQ(header.UncompressedSize, 300);
        header.UncompressedSize = header.StoredSize + 1;
        header.Write(page->PageData() + entry);
    }
    std::vector<uint8_t> read;
    EXPECT_NEV_ERROR_CODE(t.Blobs->ReadWholeValue(kSession, record.data(), kBlobField, read), 30701);
    EXPECT_NEV_ERROR_CODE(t.Get(record, kBlobField), 10081);
    EXPECT_EQ(PinnedPages(t), 0);
}

}  // namespace
