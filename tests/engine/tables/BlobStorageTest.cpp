// BLOB values on small-BLOB pages and on page chains of their own, through
// the BLOB manager of a table.
#include <gtest/gtest.h>

#include <map>

#include "engine/foundation/NEVMemoryStream.h"
#include "engine/tables/BlobLargePages.h"
#include "engine/tables/BlobSmallPage.h"
#include "tests/engine/tables/BlobTestSupport.h"

using namespace blob_test;

namespace {

// The stored bytes of a large BLOB's first page.
struct FirstPageView {
    // Takes the first 22 bytes of the page data. The ten locator bytes follow directly, so the
    // value itself begins at offset 32.
    TNEVBlobHeader Header;
    TNEVBlobPageListLocator Locator;
};

// Returns copies, so the result stays usable after the guard is gone and after the page has been
// changed or freed. `pageNo` must be the first page of a large value, because nothing here checks
// that the bytes really form a header and a locator.
FirstPageView ReadFirstPage(TNEVPageManager& pm, int32_t pageNo) {
    TNEVPageGuard page = pm.GetPageGuarded(kSession, pageNo, false, ptTableBlob);
    FirstPageView v;
    v.Header = TNEVBlobHeader::Read(page->PageData());
    const uint8_t* at = page->PageData() + 22;
    // The locator is packed: page number at 22, offset at 26, entry count at 28. It is copied
    // member by member because a compiler may pad the struct between the two-byte offset and the
    // four-byte count, and the source is unaligned.
    std::memcpy(&v.Locator.ListPageNo, at, 4);
    std::memcpy(&v.Locator.ListOffset, at + 4, 2);
    std::memcpy(&v.Locator.EntryCount, at + 6, 4);
    return v;
}

}  // namespace

// The two sizes are neighbours on either side of the limit. With its 22-byte header, 3991 makes an
// entry of 4013 bytes, just below 4014, while 3992 makes 4014 and needs pages of its own.
TEST(BlobStorage, SmallAndLargeThresholdOn4056BytePages) {
    BlobTable t;
    auto small = t.NewRecord();
    auto large = t.NewRecord();
    const auto v3991 = Bytes(3991, 1);
    const auto v3992 = Bytes(3992, 2);
    t.Set(small, kBlobField, v3991);
    t.Set(large, kBlobField, v3992);
    t.Post(small);
    t.Post(large);

    const TNEVPageItemID s = t.Reference(small, kBlobField);
    const TNEVPageItemID l = t.Reference(large, kBlobField);
    EXPECT_NE(s.PageItemNo, kNEVLargeBlobItemNo);
    EXPECT_EQ(t.AllocatedSpace(s.PageNo), 3991 + 22);
    EXPECT_EQ(l.PageItemNo, kNEVLargeBlobItemNo);
    EXPECT_EQ(t.AllocatedSpace(l.PageNo), -1);  // not a small-BLOB page
    // NewRecord starts with its null bits set, so this shows that storing a value cleared the bit.
    EXPECT_FALSE(NEVIsFieldNull(small.data(), kBlobField));
    EXPECT_EQ(t.Get(small, kBlobField), v3991);
    EXPECT_EQ(t.Get(large, kBlobField), v3992);
}

// Pages a large value of `size` stored bytes takes besides its data pages,
// and where its list begins, in either layout (4016 bytes of page data).
struct ExpectedList {
    // Counts the first page too, although it carries only 3984 value bytes beside its 32 bytes of
    // header and locator.
    int64_t dataPages;
    int64_t left;       // bytes left in the last data page after the value
    // Zero when the whole list fits behind the value in the last data page.
    int64_t listPages;  // list pages that are not data pages
    bool inLastDataPage;
};

// Works out the page arithmetic independently of the engine, so that the tests do not compare the
// engine with itself. It assumes 4016 bytes of page data and would have to change along with
// kPageSize.
ExpectedList Expect(int64_t size, TNEVBlobPageListLayout layout) {
    ExpectedList e;
    // Rounds up the part that does not fit on the first page. For 8000 bytes, 4016 remain and fill
    // one more page, giving 2 pages; for 8001 bytes, 4017 remain and give 3.
    e.dataPages = 1 + (std::max<int64_t>(0, size - 3984) + 4015) / 4016;
    // Where the value ends in its last data page. On a single page it starts at 32; otherwise the
    // first page's 3984 bytes and the full pages between are taken off. For 8001 bytes that is
    // 4017 - 4016 = 1, which leaves 4015 bytes.
    const int64_t lastEnd = e.dataPages == 1 ? 32 + size : (size - 3984) - (e.dataPages - 2) * 4016;
    e.left = 4016 - lastEnd;
    const int64_t listBytes = e.dataPages * 4;
    if (layout == TNEVBlobPageListLayout::Literal) {
        // The literal layout treats the list as a plain run of bytes, so a single free byte is
        // enough to start it and a four-byte entry may be split between two pages.
        e.inLastDataPage = e.left >= 1;
        // With 2 data pages and 5 bytes left, the list has 8 bytes: 5 stay behind the value and 3
        // need one list page.
        const int64_t rest = std::max<int64_t>(0, listBytes - e.left);
        e.listPages = (rest + 4015) / 4016;
    } else {
        // Here an entry is never split, so fewer than four free bytes go unused and the list
        // starts on a page of its own.
        e.inLastDataPage = e.left >= 4;
        // Counts entries instead of bytes. With 2 data pages and 5 bytes left, one entry fits
        // behind the value and the other needs a list page, which can hold 4016 / 4 = 1004
        // entries.
        const int64_t rest = std::max<int64_t>(0, e.dataPages - e.left / 4);
        e.listPages = (rest + 1003) / 1004;
    }
    return e;
}

// Values whose last data page keeps 0 to 5 bytes (on the second and third
// data page), and larger ones, in both page-list layouts: the list where the
// layout puts it, the value read back, rewritten (always in the literal
// layout) and deleted with every page returned.
TEST(BlobStorage, LargeBlobPageListsOfBothLayoutsReadUpdateAndDelete) {
    std::vector<int64_t> sizes;
    // 8000 bytes fill exactly two data pages (3984 + 4016) and 12016 fill three, so taking off
    // `left` leaves just that many free bytes. This is the range where the two layouts place the
    // list differently.
    for (int64_t left = 0; left <= 5; ++left) sizes.insert(sizes.end(), {8000 - left, 12016 - left});
    // Adds the smallest large value, one that spills a single byte onto a third page, and one of
    // 50 data pages.
    sizes.insert(sizes.end(), {3992, 8001, 200000});
    for (const TNEVBlobPageListLayout layout : {TNEVBlobPageListLayout::Literal, TNEVBlobPageListLayout::WholeEntries}) {
        for (const int64_t size : sizes) {
            SCOPED_TRACE(std::to_string(size) + (layout == TNEVBlobPageListLayout::Literal ? " literal" : " whole"));
            BlobTable t;
            // Taken after the fixture has created the BLOB page index, so the differences below
            // count only the pages of the value.
            const int32_t before = t.UsedPages();
            auto record = t.NewRecord();
            const auto value = Bytes(size_t(size), uint32_t(size));
            if (layout == TNEVBlobPageListLayout::Literal) {
                t.Set(record, kBlobField, value);  // the manager writes the literal layout
                t.Post(record);
            } else {
                TNEVBlobHeader header;
                // Both sizes are equal because the bytes are stored uncompressed.
                header.StoredSize = header.UncompressedSize = size;
                // Goes past the BLOB manager to choose the layout. The reference and the null bit,
                // which the manager would otherwise maintain, therefore have to be set by hand
                // below.
                const int32_t first = TNEVLargeBlobPages(t.Pages).Write(kSession, header, value.data(), layout);
                t.Pages.ApplyChanges(kSession);
                t.SetReference(record, kBlobField, {first, kNEVLargeBlobItemNo});
                // A new record has the field marked null; without this step the reference would be
                // there but the field would still count as having no value.
                NEVSetFieldNull(record.data(), kBlobField, false);
            }
            const ExpectedList e = Expect(size, layout);
            EXPECT_EQ(TNEVLargeBlobPages::DataPageCount(size, 4016), e.dataPages);
            const int32_t first = t.Reference(record, kBlobField).PageNo;
            EXPECT_EQ(t.Reference(record, kBlobField).PageItemNo, kNEVLargeBlobItemNo);
            const FirstPageView v = ReadFirstPage(t.Pages, first);
            EXPECT_EQ(v.Header.StoredSize, size);
            EXPECT_EQ(v.Locator.EntryCount, e.dataPages);
            if (e.inLastDataPage) {
                // The list begins on the byte right after the value. For 7995 bytes the value ends
                // at 4011 and 5 bytes are left, so the offset is 4011.
                EXPECT_EQ(v.Locator.ListOffset, 4016 - e.left);
            } else {
                EXPECT_EQ(v.Locator.ListOffset, 0);
                EXPECT_NE(v.Locator.ListPageNo, first);
            }
            // The exact count also shows that a large value adds no page to the BLOB page index.
            EXPECT_EQ(t.UsedPages() - before, e.dataPages + e.listPages);
            EXPECT_EQ(int64_t(TNEVLargeBlobPages(t.Pages).UsedPages(kSession, first).size()),
                      e.dataPages + e.listPages);
            EXPECT_EQ(t.Get(record, kBlobField), value);

            // Rewritten: the old pages are freed, the new value reads back.
            const auto changed = Bytes(size_t(size), uint32_t(size) + 1);
            // The new value has the same length but another seed, so the old bytes could not pass
            // for it.
            t.Set(record, kBlobField, changed);
            t.Post(record);
            // The expectation is worked out again because a value first written with whole entries
            // may need a different number of list pages once it is literal.
            const ExpectedList literal = Expect(size, TNEVBlobPageListLayout::Literal);
            EXPECT_EQ(t.UsedPages() - before, literal.dataPages + literal.listPages);
            EXPECT_EQ(t.Get(record, kBlobField), changed);

            t.Blobs->DeleteBlob(kSession, record.data(), kBlobField);
            t.Pages.ApplyChanges(kSession);
            EXPECT_EQ(t.UsedPages(), before);
            EXPECT_EQ(t.Reference(record, kBlobField).PageNo, -1);
        }
    }
}

// A value whose page list is damaged in both layouts is refused, and
// deleting it removes nothing.
TEST(BlobStorage, PageListValidInNeitherLayoutIsRefused) {
    BlobTable t;
    auto record = t.NewRecord();
    // 7999 bytes end at offset 4015 of the second data page. One byte is left, so the first entry
    // has its low byte there and its other three on the next page.
    t.Set(record, kBlobField, Bytes(7999, 3));  // the list's first entry straddles two pages
    t.Post(record);
    const int32_t first = t.Reference(record, kBlobField).PageNo;
    const FirstPageView v = ReadFirstPage(t.Pages, first);
    {
        TNEVPageGuard p = t.Pages.GetPageGuarded(kSession, v.Locator.ListPageNo, false, ptTableBlob);
        // Flipping this bit moves the page number in the entry by 64, so the list no longer names
        // the page that holds the data.
        p->PageData()[4015] ^= 0x40;  // the first entry's low byte
        p.MarkDirty();
    }
    // Commits the damage. Otherwise the cancel further down would undo it as well, and the page
    // count would not be compared with the state the delete started from.
    t.Pages.ApplyChanges(kSession);
    const int32_t used = t.UsedPages();
    EXPECT_NEV_ERROR_CODE(t.Blobs->ReadBlob(kSession, record.data(), kBlobField), 20281);
    EXPECT_NEV_ERROR_CODE(t.Blobs->DeleteBlob(kSession, record.data(), kBlobField), 20281);
    // Drops whatever the refused delete may have changed before it failed, and the count then has
    // to match.
    t.Pages.CancelChanges(kSession);
    EXPECT_EQ(t.UsedPages(), used);
}

TEST(BlobStorage, SmallBlobsSharePageAndDeleteMovesEntriesDown) {
    BlobTable t;
    // Entries of 1000 bytes (978 + 22): four fit (4000), a fifth would bring
    // the recorded space to 5000 >= 4014 and goes to a new page.
    std::vector<std::vector<uint8_t>> records, values;
    for (uint32_t i = 0; i < 5; ++i) {
        records.push_back(t.NewRecord());
        values.push_back(Bytes(978, 10 + i));
        t.Set(records.back(), kBlobField, values.back());
        t.Post(records.back());
    }
    const int32_t page = t.Reference(records[0], kBlobField).PageNo;
    for (int i = 1; i < 4; ++i) EXPECT_EQ(t.Reference(records[size_t(i)], kBlobField).PageNo, page);
    EXPECT_NE(t.Reference(records[4], kBlobField).PageNo, page);
    EXPECT_EQ(t.AllocatedSpace(page), 4000);
    // Item ids from the entry count on: 0, 1, 2, 3.
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(t.Reference(records[i], kBlobField).PageItemNo, i);

    t.Blobs->DeleteBlob(kSession, records[1].data(), kBlobField);
    t.Pages.ApplyChanges(kSession);
    // Only the removed entry's 1000 bytes (978 + 22) come off the recorded space.
    EXPECT_EQ(t.AllocatedSpace(page), 3000);
    {
        TNEVPageGuard p = t.Pages.GetPageGuarded(kSession, page, false, ptTableBlob);
        TNEVSmallBlobPage view(p.get());
        EXPECT_EQ(view.EntryCount(), 3);
        // The later entries moved down and kept their ids.
        EXPECT_EQ(view.FindEntry(0), 2);
        // Entries start at offset 2, after the first two bytes of the page. With entry 1 gone,
        // entry 2 takes its place at 2 + 1000, and entry 3 moves from 3002 to 2002. References go
        // by id, so the records need no change when entries move.
        EXPECT_EQ(view.FindEntry(2), 1002);
        EXPECT_EQ(view.FindEntry(3), 2002);
        EXPECT_EQ(view.FindEntry(1), -1);
    }
    // Record 1 is left out because its value was deleted. Record 4 lies on another page and must
    // be unaffected by the move.
    for (size_t i : {0u, 2u, 3u, 4u}) EXPECT_EQ(t.Get(records[i], kBlobField), values[i]);

}

// A page takes an entry while its recorded space plus the entry stays below
// 4014 (page data size - 2).
TEST(BlobStorage, PageTakesEntriesWhileSpaceStaysBelow4014) {
    BlobTable t;
    auto a = t.NewRecord(), b = t.NewRecord(), c = t.NewRecord();
    t.Set(a, kBlobField, Bytes(3000 - 22, 20));
    t.Post(a);
    const int32_t page = t.Reference(a, kBlobField).PageNo;
    t.Set(b, kBlobField, Bytes(1014 - 22, 21));  // 3000 + 1014 = 4014: refused
    t.Post(b);
    EXPECT_NE(t.Reference(b, kBlobField).PageNo, page);
    // The page of `b` records only 1014 bytes, so `c` would fit there too (2027). Removing it
    // first makes the page of `a` the only one with room.
    t.Blobs->DeleteBlobs(kSession, b.data());
    t.Pages.ApplyChanges(kSession);
    t.Set(c, kBlobField, Bytes(1013 - 22, 22));  // 4013: taken
    t.Post(c);
    EXPECT_EQ(t.Reference(c, kBlobField).PageNo, page);
    // The page held one entry, so the next id is 1.
    EXPECT_EQ(t.Reference(c, kBlobField).PageItemNo, 1);
    EXPECT_EQ(t.AllocatedSpace(page), 4013);
    EXPECT_EQ(t.Get(a, kBlobField), Bytes(3000 - 22, 20));
    EXPECT_EQ(t.Get(c, kBlobField), Bytes(1013 - 22, 22));
}

TEST(BlobStorage, DeletingLastEntryRemovesThePage) {
    BlobTable t;
    const int32_t before = t.UsedPages();
    auto record = t.NewRecord();
    t.Set(record, kMemoField, Text(100));
    t.Post(record);
    const int32_t page = t.Reference(record, kMemoField).PageNo;
    // One page for the value and none for the index, whose existing root has room to record it.
    EXPECT_EQ(t.UsedPages(), before + 1);
    t.Blobs->DeleteBlobs(kSession, record.data());
    t.Pages.ApplyChanges(kSession);
    EXPECT_EQ(t.UsedPages(), before);
    // -1 means that the index no longer lists the page as a small-BLOB page.
    EXPECT_EQ(t.AllocatedSpace(page), -1);
    // A deleted value is gone: its reference names nothing now.
    EXPECT_FALSE(NEVBlobReferenceNamesValue(t.Reference(record, kMemoField)));
}

TEST(BlobStorage, EmptyValueMakesFieldNullAndFreesOldValueAtPost) {
    BlobTable t;
    const int32_t before = t.UsedPages();
    auto record = t.NewRecord();
    // Large enough for pages of its own, so the post has a whole chain to free and not just one
    // entry.
    t.Set(record, kBlobField, Bytes(10000, 3));
    t.Post(record);
    const TNEVPageItemID stored = t.Reference(record, kBlobField);

    // The null bit changes at once, while the stored reference stays in the record until the post,
    // which needs it to find the pages to free.
    t.Set(record, kBlobField, {});
    EXPECT_TRUE(NEVIsFieldNull(record.data(), kBlobField));
    // Not freed before the post.
    EXPECT_EQ(t.Reference(record, kBlobField).PageNo, stored.PageNo);
    EXPECT_GT(t.UsedPages(), before);
    t.Post(record);
    EXPECT_EQ(t.UsedPages(), before);
    EXPECT_EQ(t.Reference(record, kBlobField).PageNo, -1);
    EXPECT_TRUE(t.Get(record, kBlobField).empty());
}

TEST(BlobStorage, PostWithoutTouchingBlobsKeepsReferences) {
    BlobTable t;
    auto record = t.NewRecord();
    const auto pos = Bytes(500, 4), memo = Text(9000);
    // One value of each form: 500 bytes go on a small-BLOB page and 9000 on a chain.
    t.Set(record, kBlobField, pos);
    t.Set(record, kMemoField, memo);
    t.Post(record);
    const auto before = record;
    const int32_t pages = t.UsedPages();
    // Reading loads cache entries that are not modified.
    EXPECT_EQ(t.Get(record, kBlobField), pos);
    // Unlike Get, this leaves the cache entry in place, so the post that follows meets a loaded
    // but unmodified value and must not write it again.
    t.Blobs->ReadBlob(kSession, record.data(), kMemoField);
    t.Post(record);
    // Must come before the comparison, which covers the whole buffer including the cache handles.
    // Without force only unmodified entries are released, which is enough here.
    t.Blobs->ClearBlobsInRecordBuffer(record.data(), false);
    EXPECT_EQ(record, before);
    EXPECT_EQ(t.UsedPages(), pages);
    EXPECT_EQ(t.Get(record, kMemoField), memo);
}

TEST(BlobStorage, ChangedValueIsWrittenToANewPlace) {
    BlobTable t;
    auto record = t.NewRecord();
    t.Set(record, kBlobField, Bytes(300, 5));
    t.Post(record);
    const TNEVPageItemID old = t.Reference(record, kBlobField);
    const auto value = Bytes(301, 6);
    t.Set(record, kBlobField, value);
    t.Post(record);
    // The old entry was freed first (its page, left empty, is gone) and the
    // new value went to a new page.
    EXPECT_NE(t.Reference(record, kBlobField).PageNo, old.PageNo);
    EXPECT_EQ(t.AllocatedSpace(old.PageNo), -1);
    // The new length differs by one byte, so the recorded 323 bytes can only come from the new
    // value.
    EXPECT_EQ(t.AllocatedSpace(t.Reference(record, kBlobField).PageNo), 301 + 22);
    EXPECT_EQ(t.Get(record, kBlobField), value);
}

TEST(BlobStorage, CompressedFieldsStoreBlocksAndReadBack) {
    for (const uint8_t algorithm : {acaZLIB, acaBZIP, acaPPM}) {
        SCOPED_TRACE(int(algorithm));
        BlobTable t(algorithm, algorithm == acaBZIP ? 9 : 5, 50000);
        auto record = t.NewRecord();
        const auto value = Text(180000);
        t.Set(record, kMemoField, value);
        TNEVPartialTemporaryBLOBDescriptor d;
        const uint8_t* data = nullptr;
        // Called before the post, so the blocks come from the cached value and not from pages.
        // Three blocks are full and the last holds 30000 bytes.
        t.Blobs->GetDirectBlobInfoFromRecordBuffer(kSession, record.data(), data, d, kMemoField);
        EXPECT_EQ(d.NumBlocks, 4);  // 180000 bytes in blocks of 50000
        EXPECT_EQ(d.UncompressedSize, 180000);
        EXPECT_LT(d.CompressedSize, 180000 / 4);
        t.Post(record);
        EXPECT_EQ(t.Get(record, kMemoField), value);

        // A stream opened for reading refuses writes.
        auto stream = t.Blobs->CreateBlobStream(kSession, record.data(), kMemoField, false, false);
        // A refused write reports zero bytes written and does not throw.
        EXPECT_EQ(stream->Write("x", 1), 0);
        EXPECT_EQ(stream->GetSize(), 180000);
        stream.reset();
        // Opening the stream loaded a cache entry, and the fixture's destructor expects none to be
        // left.
        t.Blobs->ClearBlobInRecordBuffer(record.data(), kMemoField, true);
    }
}

TEST(BlobStorage, DirectCopyBetweenTablesWithoutDecompressing) {
    // Both tables use the same algorithm and block size, since the blocks are handed over as they
    // are. The 25000 bytes below make three blocks.
    BlobTable from(acaZLIB, 1, 10000), to(acaZLIB, 1, 10000);
    auto a = from.NewRecord();
    const auto value = Text(25000);
    from.Set(a, kMemoField, value);
    from.Post(a);
    TNEVPartialTemporaryBLOBDescriptor d;
    const uint8_t* data = nullptr;
    from.Blobs->GetDirectBlobInfoFromRecordBuffer(kSession, a.data(), data, d, kMemoField);
    ASSERT_NE(data, nullptr);
    auto b = to.NewRecord();
    to.Blobs->SetDirectBlobInfoFromRecordBuffer(b.data(), data, d, kMemoField);
    // Released before the target posts. The value still reads back from the target, so the target
    // does not depend on the source's cache entry.
    from.Blobs->ClearBlobInRecordBuffer(a.data(), kMemoField, true);
    EXPECT_FALSE(NEVIsFieldNull(b.data(), kMemoField));
    to.Post(b);
    EXPECT_EQ(to.Get(b, kMemoField), value);

    // A null field hands out nothing.
    auto empty = from.NewRecord();
    // `data` and `d` still hold the results of the earlier call, so the checks show that a null
    // field overwrites both.
    from.Blobs->GetDirectBlobInfoFromRecordBuffer(kSession, empty.data(), data, d, kMemoField);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(d.CompressedSize, 0);
}

TEST(BlobStorage, CopyToStreamOfNullAndStoredValue) {
    BlobTable t;
    auto record = t.NewRecord();
    TNEVMemoryStream out;
    TNEVBLOBDescriptor d;
    // A value that cannot be right, to show that the call resets the descriptor for a null field.
    d.UncompressedSize = 77;
    t.Blobs->CopyBlobFromRecordBufferToStream(kSession, record.data(), out, d, kBlobField);
    EXPECT_EQ(d.UncompressedSize, 0);
    EXPECT_EQ(out.GetSize(), 0);

    const auto value = Bytes(5000, 7);
    t.Set(record, kBlobField, value);
    t.Post(record);
    t.Blobs->CopyBlobFromRecordBufferToStream(kSession, record.data(), out, d, kBlobField);
    t.Blobs->ClearBlobInRecordBuffer(record.data(), kBlobField, false);
    EXPECT_EQ(d.UncompressedSize, 5000);
    ASSERT_EQ(out.GetSize(), 5000);
    EXPECT_EQ(std::memcmp(out.Memory(), value.data(), 5000), 0);

    // A reference to nothing that is there: 20162.
    t.SetReference(record, kBlobField, {record.empty() ? 0 : 9999, 3});
    EXPECT_NEV_ERROR_CODE(t.Blobs->CopyBlobFromRecordBufferToStream(kSession, record.data(), out, d, kBlobField), 20162);
    // A failed read must not leave a half-made cache entry behind.
    EXPECT_EQ(t.Blobs->BlobCacheCount(), 0u);
}

TEST(BlobStorage, ClearKeepsModifiedEntryUnlessForced) {
    BlobTable t;
    auto record = t.NewRecord();
    t.Set(record, kBlobField, Bytes(10, 8));
    // Without force, a value not yet posted survives, because the cache holds its only copy.
    t.Blobs->ClearBlobInRecordBuffer(record.data(), kBlobField, false);
    EXPECT_NE(t.Blobs->FindBlobCache(record.data(), kBlobField), nullptr);
    EXPECT_NEV_ERROR_CODE(t.Blobs->CheckBlobCacheReleased(), 20150);
    t.Blobs->ClearBlobInRecordBuffer(record.data(), kBlobField, true);
    EXPECT_EQ(t.Blobs->FindBlobCache(record.data(), kBlobField), nullptr);
    t.Blobs->CheckBlobCacheReleased();

    // A handle the manager never handed out names nothing.
    const uint32_t foreign = 12345;
    // The handle lies behind the six bytes of the reference (a four-byte page number and a
    // two-byte item id), in the field's part of the record buffer.
    std::memcpy(record.data() + t.Fields.FieldDefs().GetFieldDef(kBlobField).MemoryOffset() + 6, &foreign, 4);
    EXPECT_EQ(t.Blobs->FindBlobCache(record.data(), kBlobField), nullptr);
}

TEST(BlobStorage, ErrorsOfDamagedOrMissingValues) {
    BlobTable t;
    auto record = t.NewRecord();
    t.Set(record, kBlobField, Bytes(100, 9));
    t.Post(record);
    TNEVPageItemID ref = t.Reference(record, kBlobField);

    // An item id not on the page.
    t.SetReference(record, kBlobField, {ref.PageNo, 7});
    EXPECT_NEV_ERROR_CODE(t.Blobs->ReadBlob(kSession, record.data(), kBlobField), 30741);
    // Reading and deleting report the same missing item with different codes, and callers that
    // test codes must know both.
    EXPECT_NEV_ERROR_CODE(t.Blobs->DeleteBlob(kSession, record.data(), kBlobField), 20171);
    t.Pages.CancelChanges(kSession);
    EXPECT_EQ(t.Blobs->BlobCacheCount(), 0u);

    // A small page whose entry claims more bytes than the page holds.
    {
        TNEVPageGuard p = t.Pages.GetPageGuarded(kSession, ref.PageNo, false, ptTableBlob);
        const int64_t huge = int64_t(1) << 40;
        // The first entry starts at offset 2 and its eight-byte size lies 6 bytes into its header,
        // at page offset 8.
        std::memcpy(p->PageData() + 2 + 6, &huge, 8);
        p.MarkDirty();
    }
    // Restores the good reference, so that the next error comes from the damaged page alone.
    t.SetReference(record, kBlobField, ref);
    EXPECT_NEV_ERROR_CODE(t.Blobs->ReadBlob(kSession, record.data(), kBlobField), 30753);
    // The damaged size was never applied, so cancelling brings the intact page back. The rounds
    // below rely on the same step to start from an undamaged page.
    t.Pages.CancelChanges(kSession);

    // A large BLOB whose locator was damaged.
    auto large = t.NewRecord();
    t.Set(large, kBlobField, Bytes(20000, 10));
    t.Post(large);
    const int32_t first = t.Reference(large, kBlobField).PageNo;
    // 20000 bytes take five data pages, and none of these counts is five: no entries, too few, far
    // too many, and a negative one.
    for (const int32_t badCount : {0, 3, 1000000, -5}) {
        SCOPED_TRACE(badCount);
        {
            TNEVPageGuard p = t.Pages.GetPageGuarded(kSession, first, false, ptTableBlob);
            std::memcpy(p->PageData() + 22 + 6, &badCount, 4);
            p.MarkDirty();
        }
        EXPECT_NEV_ERROR_CODE(t.Blobs->ReadBlob(kSession, large.data(), kBlobField), 20281);
        EXPECT_NEV_ERROR_CODE(t.Blobs->DeleteBlob(kSession, large.data(), kBlobField), 20281);
        t.Pages.CancelChanges(kSession);
    }
    // A page list whose continuation link loops back.
    {
        const FirstPageView v = ReadFirstPage(t.Pages, first);
        TNEVPageGuard p = t.Pages.GetPageGuarded(kSession, v.Locator.ListPageNo, false, ptTableBlob);
        // The list starts in the last data page, and this makes the page its own successor, so
        // following the links would never reach an end.
        p->PageHeader()->NextPageNo = v.Locator.ListPageNo;
        int32_t many = 5000;  // a list longer than its page
        p.MarkDirty();
        TNEVPageGuard f = t.Pages.GetPageGuarded(kSession, first, false, ptTableBlob);
        std::memcpy(f->PageData() + 22 + 6, &many, 4);
        // Exactly the size that needs 5000 data pages (one of 3984 bytes and 4999 of 4016), so the
        // entry count agrees with the header and is not in itself a reason to refuse.
        const int64_t size = 3984 + 4999 * int64_t(4016);
        std::memcpy(f->PageData() + 6, &size, 8);
        f.MarkDirty();
    }
    EXPECT_NEV_ERROR_CODE(t.Blobs->DeleteBlob(kSession, large.data(), kBlobField), 20281);
    EXPECT_ANY_THROW(t.Blobs->ReadBlob(kSession, large.data(), kBlobField));
    t.Pages.CancelChanges(kSession);
    EXPECT_EQ(t.Get(large, kBlobField), Bytes(20000, 10));

    // A reference to a page of another kind, in the cache: refused before
    // anything on it is read or changed.
    int32_t recordPage;
    {
        TNEVPageGuard p = t.Pages.AddPageGuarded(kSession, ptTableRecord);
        recordPage = p->PageNo();
        std::memset(p->PageData(), 0, 64);
    }
    t.Pages.ApplyChanges(kSession);
    TNEVPageGuard pin = t.Pages.GetPageGuarded(kSession, recordPage, false, ptTableRecord);
    // A copy of all the page data, compared after the refused calls to show that they wrote
    // nothing.
    const std::vector<uint8_t> pageBefore(pin->PageData(), pin->PageData() + 4016);
    pin.Release();
    for (const uint16_t item : {uint16_t(0), kNEVLargeBlobItemNo}) {
        t.SetReference(record, kBlobField, {recordPage, item});
        // The item id chooses the path: 0 is looked up as a small entry, the other as a large
        // value, and each path refuses the wrong page kind with its own code.
        const int32_t code = item == 0 ? 20280 : 20281;
        EXPECT_NEV_ERROR_CODE(t.Blobs->ReadBlob(kSession, record.data(), kBlobField), code);
        EXPECT_NEV_ERROR_CODE(t.Blobs->DeleteBlob(kSession, record.data(), kBlobField), code);
    }
    pin = t.Pages.GetPageGuarded(kSession, recordPage, false, ptTableRecord);
    EXPECT_EQ(std::vector<uint8_t>(pin->PageData(), pin->PageData() + 4016), pageBefore);
    pin.Release();

    // Block size 0.
    t.Fields.FieldDefs().GetFieldDef(kBlobField).SetBLOBCompression(acaNone, 0, 0);
    EXPECT_NEV_ERROR_CODE(t.Blobs->CreateBlobStream(kSession, record.data(), kBlobField, true, false), 20149);
}

// Item 255 names a small or a large value: the numbers on the page decide
// which form is tried first, and the other is tried when that fails.
TEST(BlobStorage, Item255ReadsEitherForm) {
    BlobTable t;
    auto large = t.NewRecord();
    const auto big = Bytes(9000, 11);
    t.Set(large, kBlobField, big);
    t.Post(large);
    TNEVPageItemID ref = t.Reference(large, kBlobField);
    // Only the item id changes; the page still starts with the large value's header, so the form
    // has to be recognised from its contents.
    ref.PageItemNo = kNEVAmbiguousBlobItemNo;
    t.SetReference(large, kBlobField, ref);
    EXPECT_TRUE(t.Blobs->IsLargeBlobReference(kSession, ref));
    EXPECT_EQ(t.Get(large, kBlobField), big);

    // A small entry carrying item id 255.
    auto small = t.NewRecord();
    const auto little = Bytes(40, 12);
    t.Set(small, kBlobField, little);
    t.Post(small);
    TNEVPageItemID sref = t.Reference(small, kBlobField);
    {
        TNEVPageGuard p = t.Pages.GetPageGuarded(kSession, sref.PageNo, false, ptTableBlob);
        const int16_t id = 255;
        // The id is the first field of an entry, and the first entry starts at offset 2. The page
        // and the reference must both say 255 for the lookup to match.
        std::memcpy(p->PageData() + 2, &id, 2);
        p.MarkDirty();
    }
    t.Pages.ApplyChanges(kSession);
    sref.PageItemNo = kNEVAmbiguousBlobItemNo;
    t.SetReference(small, kBlobField, sref);
    EXPECT_FALSE(t.Blobs->IsLargeBlobReference(kSession, sref));
    EXPECT_EQ(t.Get(small, kBlobField), little);
    // Deleting has to work out the form as well; the ambiguous ids stay in both references.
    t.Blobs->DeleteBlob(kSession, small.data(), kBlobField);
    t.Blobs->DeleteBlob(kSession, large.data(), kBlobField);
    t.Pages.ApplyChanges(kSession);
    EXPECT_EQ(t.AllocatedSpace(sref.PageNo), -1);
}

TEST(BlobStorage, EmptyDeletesEveryRecordsValues) {
    BlobTable t;
    const int32_t before = t.UsedPages();
    for (uint32_t i = 0; i < 30; ++i) {
        auto record = t.NewRecord();
        // Covers every form: size 0 leaves the field null, 997 to 3988 are small, and from i = 5
        // (4985 bytes) the values are large.
        t.Set(record, kBlobField, Bytes(i * 997, i));
        t.Set(record, kMemoField, Text(i * 31));
        t.Post(record);
        if (i == 0) {
            EXPECT_TRUE(NEVIsFieldNull(record.data(), kBlobField));
        }
        // The BLOB manager was built with this record manager, and Empty reaches the stored values
        // through the records it walks.
        t.Records->Records.push_back(record);
    }
    EXPECT_GT(t.UsedPages(), before + 10);
    // Must run before the records are emptied, because the references to the values are kept in
    // the records.
    t.Blobs->Empty(kSession);
    t.Records->Empty(kSession);  // the table's records go next
    t.Pages.ApplyChanges(kSession);
    EXPECT_EQ(t.UsedPages(), before);
    // Empty keeps the index for further use, while Delete removes its root too, which brings the
    // count to zero.
    t.Blobs->Delete(kSession);
    t.Pages.ApplyChanges(kSession);
    EXPECT_EQ(t.UsedPages(), 0);
    EXPECT_EQ(t.Blobs->BlobPageIndex().RootPageNo(), -1);
}

TEST(BlobStorage, MetadataHoldsTheIndexRoot) {
    BlobTable t;
    TNEVMemoryStream stream;
    t.Blobs->SaveMetadata(stream);
    ASSERT_EQ(stream.GetSize(), 4);
    int32_t root;
    std::memcpy(&root, stream.Memory(), 4);
    EXPECT_EQ(root, t.Blobs->BlobPageIndex().RootPageNo());
    // A second manager on the same pages that creates no index of its own, so the root it reports
    // can only come from the metadata.
    TNEVDiskBlobManager other(t.Pages, *t.Records, t.Fields);
    // Saving left the position behind the four bytes written, so loading needs a rewind.
    stream.SetPosition(0);
    other.LoadMetadata(stream);
    EXPECT_EQ(other.BlobPageIndex().RootPageNo(), root);
}

// Random inserts, changes and deletes of values from 0 to 200 KB against a
// model; every value reads back and the pages all return at the end.
TEST(BlobStorage, RandomChangesAgainstModel) {
    BlobTable t;
    const int32_t before = t.UsedPages();
    // A fixed seed repeats the same sequence of operations on each run, so a failure can be
    // reproduced.
    std::mt19937 gen(42);
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::vector<uint8_t>> model;
    // Mixes tiny values, sizes over the whole small range, sizes close around the 3991/3992 limit,
    // and large ones up to 200000 bytes. Size 0 can occur and makes the field null.
    auto randomSize = [&] {
        switch (gen() % 4) {
            case 0: return size_t(gen() % 64);
            case 1: return size_t(gen() % 4100);
            case 2: return size_t(3900 + gen() % 200);
            default: return size_t(gen() % 200001);
        }
    };
    for (int step = 0; step < 600; ++step) {
        const unsigned op = gen() % 10;
        // Half of the steps insert, three in ten change a value and two in ten delete one. With no
        // records left, a step inserts whatever was drawn, which also keeps the modulo below from
        // dividing by zero.
        if (op < 5 || records.empty()) {
            records.push_back(t.NewRecord());
            model.push_back(Bytes(randomSize(), uint32_t(step)));
            t.Set(records.back(), kBlobField, model.back());
            t.Post(records.back());
        } else if (op < 8) {
            const size_t i = gen() % records.size();
            model[i] = Bytes(randomSize(), uint32_t(step));
            t.Set(records[i], kBlobField, model[i]);
            t.Post(records[i]);
        } else {
            const size_t i = gen() % records.size();
            t.Blobs->DeleteBlobs(kSession, records[i].data());
            // DeleteBlobs does not commit by itself, unlike the fixture's Post.
            t.Pages.ApplyChanges(kSession);
            // `records` and `model` are matched by position, so both must lose the same index.
            records.erase(records.begin() + std::ptrdiff_t(i));
            model.erase(model.begin() + std::ptrdiff_t(i));
        }
        if (step % 100 == 99) {
            for (size_t i = 0; i < records.size(); ++i) ASSERT_EQ(t.Get(records[i], kBlobField), model[i]) << i;
        }
    }
    // Checked while values are still stored, since an index emptied by the deletes below would
    // show little.
    t.Blobs->BlobPageIndex().CheckIntegrity(kSession);
    for (auto& record : records) t.Blobs->DeleteBlobs(kSession, record.data());
    t.Pages.ApplyChanges(kSession);
    EXPECT_EQ(t.UsedPages(), before);
}
