/*
 * Ties an in-memory page manager, a key reference and a root page number together into two small
 * trees, one keyed by plain 32-bit integers and one by columns of stored records. Both
 * constructors create one page, set it up as the root and remember its number, which is not
 * updated afterwards, so the root must stay on that page through splits and merges. Inserts,
 * deletes and integrity checks fetch the root anew and start with an empty path. Positions found
 * in a tree come back as paths, which EntryAt turns into the stored reference.
 */
#pragma once
// A record-key B-tree over a memory table, with the operations the tests
// drive and the walks they check.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/indexes/BTreePage.h"
#include "engine/indexes/PageKeyRef.h"
#include "engine/indexes/RecordKeyRef.h"
#include "tests/engine/indexes/IndexTestSupport.h"

namespace index_test {

struct RecordId {
    int32_t PageNo;
    uint16_t ItemNo;
    bool operator==(const RecordId& other) const { return PageNo == other.PageNo && ItemNo == other.ItemNo; }
    TNEVPageItemID Id() const { return {PageNo, ItemNo}; }
    std::vector<uint8_t> Bytes() const { return RecordIdBytes(PageNo, ItemNo); }
};

// Lets GoogleTest print readable ids when an expectation fails.
inline std::ostream& operator<<(std::ostream& out, const RecordId& id) {
    return out << "(" << id.PageNo << "," << id.ItemNo << ")";
}

// The bytes belong to the returned vector, so a call such as Int32Bytes(key).data() may be passed
// straight to a function but not kept beyond that statement.
inline std::vector<uint8_t> Int32Bytes(int32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

inline std::vector<uint8_t> UInt16Bytes(uint16_t value) {
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}

inline int32_t KeyInt(const uint8_t* key) {
    int32_t value;
    // Copied rather than cast, because a key inside a page need not be aligned for a 32-bit read.
    std::memcpy(&value, key, 4);
    return value;
}

// A tree of the page-index kind: 4-byte signed keys, 2-byte references.
class PageTree {
public:
    explicit PageTree(uint16_t pageSize = 4056) : PM(pageSize) {
        TNEVBTreePage page(PM, KeyRef);
        page.AddIndexPage(kSession);
        page.InitAsRoot();
        // The page was changed in memory, so it is marked before the page object goes out of
        // scope.
        page.MarkDirty();
        RootPageNo = page.PageNo();
    }
    // Each call makes a new page object, even for a page that another object already refers to.
    std::unique_ptr<TNEVBTreePage> Page(int32_t pageNo) {
        auto page = std::make_unique<TNEVBTreePage>(PM, KeyRef);
        page->GetIndexPage(kSession, pageNo);
        return page;
    }
    std::unique_ptr<TNEVBTreePage> Root() { return Page(RootPageNo); }
    void Insert(int32_t key, uint16_t value) {
        TNEVKeyPath path;
        Root()->InsertLeafEntry(kSession, Int32Bytes(key).data(), path, UInt16Bytes(value).data());
    }
    bool Delete(int32_t key, uint16_t value) {
        TNEVKeyPath path;
        // Key and value together identify the entry, as equal keys may occur many times. Returns
        // false when there is no such entry.
        return Root()->DeleteLeafEntry(kSession, Int32Bytes(key).data(), path, UInt16Bytes(value).data());
    }
    void CheckIntegrity() {
        TNEVKeyPath path;
        // Raises an engine error when a rule is broken and returns normally otherwise; the path is
        // just working space for the walk.
        Root()->CheckIntegrity(kSession, path);
    }
    // (key, value) at a leaf position.
    std::pair<int32_t, uint16_t> EntryAt(const TNEVKeyPath& path) {
        // The last element of the path is the leaf position, so the path must not be empty.
        auto leaf = Page(path.Last().PageNo);
        uint16_t value;
        std::memcpy(&value, leaf->GetPReference(path.Last().EntryNo), 2);
        return {KeyInt(leaf->GetPKey(path.Last().EntryNo)), value};
    }

    MemoryPageManager PM;
    TNEVPageKeyRef KeyRef;
    int32_t RootPageNo = -1;
};

class RecordTree {
public:
    RecordTree(uint16_t pageSize, std::vector<MemoryTable::Field> fields, const std::vector<TNEVKeyColumn>& columns)
        : PM(pageSize), Table(std::move(fields)) {
        // The columns are assigned before the root is made, since the key size that goes into the
        // page header depends on them.
        KeyRef.Assign(columns, &Table);
        TNEVBTreePage page(PM, KeyRef);
        page.AddIndexPage(kSession);
        page.InitAsRoot();
        page.MarkDirty();
        RootPageNo = page.PageNo();
    }

    std::unique_ptr<TNEVBTreePage> Page(int32_t pageNo) {
        auto page = std::make_unique<TNEVBTreePage>(PM, KeyRef);
        page->GetIndexPage(kSession, pageNo);
        return page;
    }
    std::unique_ptr<TNEVBTreePage> Root() { return Page(RootPageNo); }

    void Insert(const RecordId& id, const std::vector<uint8_t>& record) {
        // The table gets the record before the tree gets its id, and Delete removes it only after
        // the entry is gone, so an id in the tree has its record in the table.
        Table.Store(id.Id(), record);
        TNEVMemPtr key = KeyRef.AllocShortKeyBuffer();
        KeyRef.MakeShortKeyFromRecordBuffer(record.data(), key.get());
        TNEVKeyPath path;
        Root()->InsertLeafEntry(kSession, key.get(), path, id.Bytes().data());
        // The path names the new entry.
        ASSERT_GT(path.Count, 0);
        // The assertion above returns from the function on an empty path, which has no last
        // element for EntryAt to read.
        EXPECT_EQ(EntryAt(path), id);
    }

    bool Delete(const RecordId& id, const std::vector<uint8_t>& record) {
        TNEVMemPtr key = KeyRef.AllocShortKeyBuffer();
        KeyRef.MakeShortKeyFromRecordBuffer(record.data(), key.get());
        TNEVKeyPath path;
        const bool found = Root()->DeleteLeafEntry(kSession, key.get(), path, id.Bytes().data());
        if (found) Table.Remove(id.Id());
        return found;
    }

    RecordId EntryAt(const TNEVKeyPath& path) {
        auto leaf = Page(path.Last().PageNo);
        EXPECT_TRUE(leaf->IsLeaf());
        RecordId id{};
        // A record reference takes six bytes: four for the page number, then two for the item
        // number.
        std::memcpy(&id.PageNo, leaf->GetPReference(path.Last().EntryNo), 4);
        std::memcpy(&id.ItemNo, leaf->GetPReference(path.Last().EntryNo) + 4, 2);
        return id;
    }

    std::vector<RecordId> WalkForward() {
        std::vector<RecordId> ids;
        TNEVKeyPath path;
        auto root = Root();
        // An empty tree gives an empty list. Otherwise the entry is recorded before each step, so
        // the first one is not lost.
        if (!root->GetFirstPosition(kSession, path)) return ids;
        do ids.push_back(EntryAt(path));
        while (root->GetNextPosition(kSession, path));
        return ids;
    }

    std::vector<RecordId> WalkBackward() {
        std::vector<RecordId> ids;
        TNEVKeyPath path;
        auto root = Root();
        if (!root->GetLastPosition(kSession, path)) return ids;
        // Ids come out in descending tree order, the reverse of WalkForward on an intact tree.
        do ids.push_back(EntryAt(path));
        while (root->GetPriorPosition(kSession, path));
        return ids;
    }

    void CheckIntegrity() {
        TNEVKeyPath path;
        Root()->CheckIntegrity(kSession, path);
    }

    MemoryPageManager PM;
    MemoryTable Table;
    TNEVRecordKeyRef KeyRef;
    int32_t RootPageNo = -1;
};

}  // namespace index_test
