#pragma once
// The engine's desktop store: the conversion job's access to a
// desktop-edition file through the engine's database and table components.
//
// One database component (database_), in the session "Default": not
// exclusive, single-user, at most one connection, not read-only; its file is
// set at run time. Its database name is "basa_data"
// for the first store of the process and "basa_data_2", "basa_data_3", ...
// for each further one: names in a session are unique, so every store has
// its own and any number of stores can live side by side. Each
// opened table is a table component on it, offered as a RecordCursor.
// Closing the store disconnects the database, which closes every table.
//
// The empty desktop file is the one that `new-desktop` writes
// (NEVCreateDesktopTemplate): a conversion to the desktop edition and the
// command produce the same template.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVDatabaseDialogs.h"
#include "engine/components/NEVTable.h"
#include "job/DesktopStore.h"
#include "job/FieldPositionMemo.h"
#include "job/ValueRules.h"

class TNEVDiskTableData;
class TNEVDiskPageManager;

namespace baselift {

// The page cache of a file open for reading only: 1 MiB (256 pages of
// 4 KiB), and never fewer than kSourceCacheMinPages pages, which hold the
// deepest index path with a record and a BLOB page beside it.
inline constexpr uint64_t kSourceCacheBytes = 1u << 20;
inline constexpr uint64_t kSourceCacheMinPages = 32;

// Fast mode's grouping of posts into transactions of the database component.
//
// A batch ends after `every` posts, or earlier once the pages it has changed
// exceed kBatchBytes: the engine keeps every changed page in memory until the
// commit, and with six indexes growing at random places a batch of thousands
// of games changes a page or more per index per game (some 120 MiB for 5000
// games into a file of a million). A bound keeps a conversion's memory flat
// however large the file grows; within it, the larger the batch, the more
// games share each write of the pages they change (the index leaves under
// each player, event and site, the right edges, the record pages): into a
// file of a million games, a 4 MiB batch spans some 200 games and writes
// about five pages per game, a 32 MiB one spans thousands.
//
// The page cache then holds the batch and, around it, the clean pages of
// the last batches: kCacheBytes counts both, so that after a commit the
// pages just written stay cached (the leaves the next games go to are read
// again only when the cache is full) and the batch, as it grows, takes their
// room down to the cache's floor of clean pages (the inner index pages).
// Measured into a file of a million games, whole runs: cache/batch 8/32 MiB
// 19 s at 55 MB peak, 40/32 18 s, 44/40 14-15.7 s at 64 MB, 48/40 16.7 s at
// 68 MB; the batch's size matters more than the clean pages'. 44 MiB is what
// the memory a source's SQLite cache no longer takes (see MobileStore) leaves
// room for. Per-record commits keep the default cache: a larger one was
// measured to buy them nothing. Ending a batch early changes nothing a user
// sees: the records are the same, and after a failure the file holds the
// records posted before it, as in per-record mode.
class EngineDesktopBatch {
public:
    static constexpr uint64_t kBatchBytes = 40u << 20;
    // The batch and the page cache's floor of clean pages.
    static constexpr uint64_t kCacheBytes = kBatchBytes + (4u << 20);
    // A bulk load (see EngineDesktopStore::BeginBulkLoad) appends records
    // and BLOBs, each page changed once, so a larger batch shares no more
    // writes; its smaller budget leaves room for the index sorts' buffers
    // (about 1 MiB an index) within the same peak.
    static constexpr uint64_t kBulkBatchBytes = 24u << 20;

    explicit EngineDesktopBatch(TNEVDatabase& database) : database_(database) {}
    void SetEvery(int64_t every) { every_ = every; }
    // Batches of a bulk load: kBulkBatchBytes, and the cache to match.
    void SetBulk(bool bulk) { batchBytes_ = bulk ? kBulkBatchBytes : kBatchBytes; }
    // Opens the transaction before the first post of a batch.
    void BeforePost();
    // Counts a stored post; commits when the batch is full, in posts or in
    // changed bytes.
    void AfterPost();
    // Commits an open batch (also the posts before a failed one).
    void Finish();
    // Between pages of an index build: commits once the batch has changed
    // kBatchBytes, and opens the next batch.
    void CommitWhenFull();
    bool Fast() const { return every_ > 0; }

private:
    TNEVDatabase& database_;
    int64_t every_ = 0;
    int64_t pending_ = 0;
    uint64_t batchBytes_ = kBatchBytes;
};

class EngineDesktopStore : public DesktopStore {
public:
    static constexpr const char* kSessionName = "Default";

    // `dialogs` answers the database component's questions; nullptr makes
    // it silent (every question answered no).
    explicit EngineDesktopStore(TNEVDatabaseDialogs* dialogs = nullptr);
    ~EngineDesktopStore() override;

    void WriteEmptyFile(const std::string& path) override;
    void SetFileName(const std::string& path) override;
    void SetCommitEvery(int64_t records) override { batch_->SetEvery(records); }
    void Open() override;
    void OpenForReading() override;
    bool Encrypted() const override;
    void Close() override;
    RecordCursor& OpenTable(std::string_view tableName, std::string_view indexName) override;

    TNEVDatabase& Database() { return *database_; }
    const std::string& DatabaseName() const { return database_->DatabaseName(); }

private:
    // Repairs a source that needs it (OpenForReading) when the user agrees,
    // keeping a backup, and opens it again; else raises, leaving it as it is.
    void RepairSourceOrRefuse();
    // Bounds the page cache of a file open for reading (OpenForReading).
    void LimitSourceCache();
    // Fast mode into a new file: the table's indexes are built from their
    // sorted keys when the store closes (TNEVBaseIndexManager::BeginBulkLoad),
    // and until they are, the file asks for repair
    // (TNEVDiskPageManager::SetHoldRepairMarker).
    void BeginBulkLoad(TNEVTable& table);
    // Builds the gathered indexes, committing as the batch bound asks, then
    // releases the repair marker. After a failure the marker stays held.
    void FinishBulkLoads();
    TNEVDiskPageManager& DatabasePageManager() const;

    // A table whose indexes are being bulk loaded, and its session.
    struct BulkTable {
        TNEVDiskTableData* TableData;
        int32_t SessionID;
    };
    std::vector<BulkTable> bulkTables_;
    bool writing_ = false;  // opened by Open, not OpenForReading

    std::unique_ptr<TNEVDatabase> database_;
    TNEVDatabaseDialogs* dialogs_;
    std::unique_ptr<EngineDesktopBatch> batch_;
    std::vector<std::unique_ptr<TNEVTable>> tables_;
    std::vector<std::unique_ptr<RecordCursor>> cursors_;
};

// The RecordCursor of one table component.
class EngineTableCursor : public RecordCursor {
public:
    explicit EngineTableCursor(TNEVTable& table, EngineDesktopBatch* batch = nullptr)
        : table_(&table), batch_(batch) {}

    void First() override { table_->First(); }
    void Next() override { table_->Next(); }
    bool Eof() const override { return table_->Eof(); }
    void Last() override { table_->Last(); }
    int64_t RecNo() const override { return table_->RecNo(); }
    int64_t RecordCount() override { return table_->RecordCount(); }

    void Append() override { table_->Append(); }
    void Post() override {
        if (batch_) batch_->BeforePost();
        table_->Post();
        if (batch_) batch_->AfterPost();
    }
    void Cancel() override { table_->Cancel(); }

    // Integer fields give integers, text and memo fields texts (memos
    // decoded from the ANSI code page), BLOB fields their bytes.
    FieldValue GetValue(std::string_view field) override;
    // A value on pages of its own is read from them as it is asked for
    // (a file no writer can change while it is read); any other whole.
    std::unique_ptr<BlobValueReader> OpenBlob(std::string_view field) override;
    std::unique_ptr<BlobValueReader> OpenLongText(std::string_view field) override;
    // Integers into integer fields (refused when out of the field's range)
    // or as decimal text; texts into text fields (refused, 20056 "Buffer
    // size exceeded", when longer than the field; a zero character ends the
    // stored text), memos (in the ANSI code page: a character it lacks is
    // stored as '?') or, as decimal numbers, integer fields.
    void SetValue(std::string_view field, const FieldValue& value) override;
    // A null source clears the field; otherwise a write stream receives the
    // source's bytes in pieces through one buffer kept for the cursor's
    // life, so that only the engine's own copy of the stored value is whole
    // in memory (the engine keeps a zero-length value as null).
    void CopyBlob(std::string_view field, RecordCursor& source) override;

    void SuspendNotifications() override { ++suspended_; }
    void ResumeNotifications() override {
        if (suspended_ > 0) --suspended_;
    }

private:
    // A field with the value rules of its stored type (job/ValueRules.h).
    struct FieldSlot {
        TNEVField* field = nullptr;
        std::optional<IntegerRange> range;    // integer types narrower than 64 bits
        std::optional<DesktopTextRule> text;  // text and memo types
    };
    // The field by name, found by the engine's lookup once per spelling;
    // its rules are found then too, never per record.
    FieldSlot Slot(std::string_view name) {
        return fields_.Find(name, [this](std::string_view n) { return ResolveField(n); });
    }
    TNEVField& Field(std::string_view name) { return *Slot(name).field; }
    FieldSlot ResolveField(std::string_view name);
    // SetValue without the table, field and record named in its errors.
    void SetFieldValue(const FieldSlot& slot, const FieldValue& value);

    TNEVTable* table_;
    EngineDesktopBatch* batch_;  // null: every post commits on its own
    int suspended_ = 0;
    FieldPositionMemo<FieldSlot> fields_;  // the table is open for the cursor's whole life
    std::vector<uint8_t> blobPiece_;  // CopyBlob's piece, allocated once
};

}  // namespace baselift
