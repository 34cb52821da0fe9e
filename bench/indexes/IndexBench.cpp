// Index paths of a conversion into the desktop edition, on a database file
// in a folder of the run's own under $TMPDIR (removed at exit), with
// 4056-byte pages:
//   - inserting records into an index on a 16-bit column with few distinct
//     values (a player index of the games table: long runs of equal keys),
//     committing every 1000 inserts;
//   - registering records in the record page index (95 per page) and
//     finding the page with a free slot before each add.
//
//   build/release/bench/indexes/indexes_bench
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "bench/common/BenchFolder.h"
#include "engine/indexes/BTreePage.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/indexes/RecordKeyRef.h"
#include "engine/storage/DiskPageManager.h"

namespace {

constexpr int32_t kSession = 0;

// One 16-bit field after a one-byte null bitmap; keys never need records.
class WordTable : public TNEVIndexedTable {
public:
    bool HasFieldDefs() const override { return true; }
    bool FindKeyField(const std::string&, TNEVKeyField& field) const override {
        field = {0, bftUnsignedInt16, 2, 1};
        return true;
    }
    int32_t MemoryRecordBufferSize() const override { return 3; }
    bool ReadRecordForKey(int32_t, const TNEVPageItemID&, uint8_t*) override { return false; }
};

std::string BenchFile(const char* name) {
    static const baselift::bench::BenchFolder folder("indexes_bench");
    return (folder / name).string();
}

void BM_InsertIntoWordIndex(benchmark::State& state) {
    const int64_t count = state.range(0);
    const std::string path = BenchFile("index.bbp");
    for (auto _ : state) {
        TNEVDiskPageManager pm;
        pm.CreateAndOpenDatabase(path, {}, 4056, 8);
        WordTable table;
        TNEVRecordKeyRef keyRef;
        keyRef.Assign({{"w_name", false, false, 20}}, &table);
        int32_t rootNo;
        {
            TNEVBTreePage root(pm, keyRef);
            root.AddIndexPage(kSession);
            root.InitAsRoot();
            root.MarkDirty();
            rootNo = root.PageNo();
        }
        std::mt19937 random(7);
        TNEVMemPtr key = keyRef.AllocShortKeyBuffer();
        uint8_t record[3] = {0, 0, 0};
        TNEVKeyPath path;
        for (int64_t i = 0; i < count; ++i) {
            const uint16_t player = uint16_t(random() % 2000);
            std::memcpy(record + 1, &player, 2);
            keyRef.MakeShortKeyFromRecordBuffer(record, key.get());
            const TNEVPageItemID id{int32_t(100 + i / 95), uint16_t(i % 95)};
            TNEVBTreePage root(pm, keyRef);
            root.GetIndexPage(kSession, rootNo);
            root.InsertLeafEntry(kSession, key.get(), path, reinterpret_cast<const uint8_t*>(&id));
            root.PutIndexPage();
            if (i % 1000 == 999) pm.ApplyChanges(kSession);
        }
        pm.ApplyChanges(kSession);
        pm.CloseDatabase();
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InsertIntoWordIndex)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RecordPageIndexAdd(benchmark::State& state) {
    const int64_t count = state.range(0);
    const std::string path = BenchFile("pages.bbp");
    for (auto _ : state) {
        TNEVDiskPageManager pm;
        pm.CreateAndOpenDatabase(path, {}, 4056, 8);
        TNEVBTreeRecordPageIndex index(pm);
        index.SetMaxRecordsOnPage(95);
        index.CreateIndex(kSession);
        int32_t nextPage = 100;
        for (int64_t i = 0; i < count; ++i) {
            int32_t pageNo = -1;
            if (!index.FindPageForNewRecord(kSession, pageNo)) pageNo = nextPage++;
            index.AddRecord(kSession, pageNo, 1);
            if (i % 1000 == 999) pm.ApplyChanges(kSession);
        }
        pm.ApplyChanges(kSession);
        pm.CloseDatabase();
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RecordPageIndexAdd)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
