// Random inserts and deletes against a sorted in-memory model: after every
// batch the tree passes its integrity check, holds exactly the model's
// entries in key order in both directions, and leaves no page pinned.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/foundation/NEVTypes.h"
#include "tests/engine/indexes/BTreeTestSupport.h"

namespace index_test {
namespace {

struct ModelEntry {
    RecordId Id;
    std::vector<uint8_t> Record;
};

struct TreeConfig {
    const char* Name;
    uint16_t PageSize;
    std::vector<MemoryTable::Field> Fields;
    std::vector<TNEVKeyColumn> Columns;
    int Batches;
};

// The model's key order: every column by its whole value (the raw value
// comparison, null first, descending reversed).
int CompareModelKeys(const MemoryTable& table, const std::vector<TNEVKeyColumn>& columns, const ModelEntry& a,
                     const ModelEntry& b) {
    for (const TNEVKeyColumn& column : columns) {
        TNEVKeyField field;
        table.FindKeyField(column.FieldName, field);
        int result = CompareDataToInt(a.Record.data() + field.MemoryOffset, b.Record.data() + field.MemoryOffset,
                                      field.DataType, field.DataType,
                                      {.IsNull1 = MemoryTable::IsNull(a.Record, field.FieldNo),
                                       .IsNull2 = MemoryTable::IsNull(b.Record, field.FieldNo),
                                       .CaseInsensitive = column.CaseInsensitive},
                                      -1, kUserDefaultLocale, field.MemoryDataSize, field.MemoryDataSize);
        if (column.Descending) result = -result;
        if (result != 0) return result;
    }
    return 0;
}

// The model's order: by key, then by record id.
bool ModelLess(const MemoryTable& table, const std::vector<TNEVKeyColumn>& columns, const ModelEntry& a,
               const ModelEntry& b) {
    const int result = CompareModelKeys(table, columns, a, b);
    if (result != 0) return result < 0;
    if (a.Id.PageNo != b.Id.PageNo) return a.Id.PageNo < b.Id.PageNo;
    return a.Id.ItemNo < b.Id.ItemNo;
}

// The record ids of `entries` in the model's order.
std::vector<RecordId> ModelOrder(const MemoryTable& table, const std::vector<TNEVKeyColumn>& columns,
                                 std::vector<ModelEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [&](const ModelEntry& a, const ModelEntry& b) { return ModelLess(table, columns, a, b); });
    std::vector<RecordId> ids;
    for (const ModelEntry& entry : entries) ids.push_back(entry.Id);
    return ids;
}

void PrintTo(const TreeConfig& config, std::ostream* out) { *out << config.Name; }

bool HasCutColumn(const TreeConfig& config) {
    for (const TNEVKeyColumn& column : config.Columns)
        if (column.FieldName == "Name") return true;
    return false;
}

class BTreeModelTest : public ::testing::TestWithParam<TreeConfig> {};

std::vector<uint8_t> RandomRecord(const MemoryTable& table, std::mt19937& random) {
    std::vector<uint8_t> record = table.NewRecord();
    // Field 0: a signed integer from a small range (many duplicates), null
    // one time in ten. Field 1 (when present): a wide text; most share their
    // first ten characters, so that their cut keys tie.
    if (random() % 10 == 0)
        table.SetNull(record, 0);
    else
        table.SetInt32(record, 0, int32_t(random() % 40) - 20);
    if (table.MemoryRecordBufferSize() > 5) {
        if (random() % 10 == 0) {
            table.SetNull(record, 1);
        } else {
            std::u16string text = random() % 4 == 0 ? u"Ab" : u"\u0416abcdefghi";  // 10 characters
            const size_t tail = random() % 4;
            for (size_t i = 0; i < tail; ++i) text += char16_t(u'a' + random() % 3);
            if (random() % 3 == 0) text += std::u16string(140 - text.size(), u'z');
            table.SetWide(record, 1, text);
        }
    }
    return record;
}

TEST_P(BTreeModelTest, RandomInsertsAndDeletesKeepTheModelOrder) {
    const TreeConfig& config = GetParam();
    RecordTree tree(config.PageSize, config.Fields, config.Columns);
    std::mt19937 random(12345);
    std::vector<ModelEntry> model;
    int32_t nextId = 0;
    size_t maxDepthSeen = 0;
    for (int batch = 0; batch < config.Batches; ++batch) {
        // Grow in the first half, shrink in the second, so that both splits
        // and merges reach the upper levels.
        const unsigned insertShare = batch < config.Batches / 2 ? 70 : 30;
        for (int op = 0; op < 150; ++op) {
            if (model.empty() || random() % 100 < insertShare) {
                ModelEntry entry{{nextId / 100 + 3, uint16_t(nextId % 100)}, RandomRecord(tree.Table, random)};
                ++nextId;
                tree.Insert(entry.Id, entry.Record);
                model.push_back(std::move(entry));
            } else {
                const size_t victim = random() % model.size();
                ASSERT_TRUE(tree.Delete(model[victim].Id, model[victim].Record)) << "batch " << batch;
                model.erase(model.begin() + std::ptrdiff_t(victim));
            }
        }
        // An entry that is not there is not found and changes nothing.
        ModelEntry missing{{999999, 7}, RandomRecord(tree.Table, random)};
        EXPECT_FALSE(tree.Delete(missing.Id, missing.Record));

        ASSERT_NO_THROW(tree.CheckIntegrity()) << "batch " << batch;
        std::vector<RecordId> expected = ModelOrder(tree.Table, config.Columns, model);
        ASSERT_EQ(tree.WalkForward(), expected) << "batch " << batch;
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(tree.WalkBackward(), expected) << "batch " << batch;

        TNEVKeyPath path;
        if (tree.Root()->GetFirstPosition(kSession, path)) maxDepthSeen = std::max(maxDepthSeen, size_t(path.Count));
        // Commit refuses pages still pinned; every batch also rereads the
        // tree from the committed images now and then.
        ASSERT_NO_THROW(tree.PM.ApplyChanges(kSession));
        if (batch % 4 == 3) tree.PM.ClearCache();
    }
    EXPECT_GE(maxDepthSeen, 3u) << "the tree never grew three levels deep";
    // Ties of cut keys were settled by reading the records.
    if (HasCutColumn(config)) {
        EXPECT_GT(tree.Table.Reads(), 0);
    }
    // Deleting every remaining entry leaves an empty root leaf and no other page.
    for (const ModelEntry& entry : model) ASSERT_TRUE(tree.Delete(entry.Id, entry.Record));
    tree.PM.ApplyChanges(kSession);
    auto root = tree.Root();
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_TRUE(root->IsRoot());
    EXPECT_EQ(root->EntryCount(), 0);
    EXPECT_EQ(tree.PM.UsedPageCount(), 1u);
}

// Keys that mostly arrive in ascending order take the append path; the ones
// that arrive out of order, equal to the last or below it, must still land
// where the binary search puts them.
TEST(BTreeAppendTest, AscendingRunsWithStragglersKeepTheModelOrder) {
    const std::vector<TNEVKeyColumn> columns = {{"code", false, false, 20}};
    RecordTree tree(256, {{"Code", bftSignedInt32, 4}}, columns);
    std::mt19937 random(19);
    std::vector<ModelEntry> model;
    int32_t next = 0;
    for (int32_t n = 0; n < 3000; ++n) {
        ModelEntry entry{{n / 100 + 3, uint16_t(n % 100)}, tree.Table.NewRecord()};
        const uint32_t kind = random() % 10;
        const int32_t key = kind == 0 ? int32_t(random() % uint32_t(next + 1))  // a straggler
                            : kind == 1 ? next                                   // equal to the last
                                        : ++next;
        tree.Table.SetInt32(entry.Record, 0, key);
        tree.Insert(entry.Id, entry.Record);
        model.push_back(std::move(entry));
        if (n % 500 == 499) tree.PM.ApplyChanges(kSession);
    }
    ASSERT_NO_THROW(tree.CheckIntegrity());
    EXPECT_EQ(tree.WalkForward(), ModelOrder(tree.Table, columns, model));
    for (const ModelEntry& entry : model) ASSERT_TRUE(tree.Delete(entry.Id, entry.Record));
}

// Few keys, each with runs of equal separators over many children: the node
// search settles such a run by the references of the children's first
// entries. Record ids that arrive in ascending order (a conversion's),
// descending or shuffled must all land where the model puts them, and be
// found again.
TEST(BTreeEqualKeysTest, RunsOfEqualSeparatorsKeepTheModelOrderWhateverTheIdOrder) {
    const std::vector<TNEVKeyColumn> columns = {{"code", false, false, 20}};
    enum class IdOrder { Ascending, Descending, Shuffled };
    for (const IdOrder order : {IdOrder::Ascending, IdOrder::Descending, IdOrder::Shuffled}) {
        SCOPED_TRACE(int(order));
        RecordTree tree(256, {{"Code", bftSignedInt32, 4}}, columns);
        std::mt19937 random(7);
        std::vector<int32_t> ids(4000);
        for (int32_t i = 0; i < int32_t(ids.size()); ++i) ids[size_t(i)] = i;
        if (order == IdOrder::Descending) std::reverse(ids.begin(), ids.end());
        if (order == IdOrder::Shuffled) std::shuffle(ids.begin(), ids.end(), random);
        std::vector<ModelEntry> model;
        for (size_t n = 0; n < ids.size(); ++n) {
            ModelEntry entry{{ids[n] / 100 + 3, uint16_t(ids[n] % 100)}, tree.Table.NewRecord()};
            tree.Table.SetInt32(entry.Record, 0, int32_t(random() % 3));  // three keys: long runs
            tree.Insert(entry.Id, entry.Record);
            model.push_back(std::move(entry));
            if (n % 700 == 699) tree.PM.ApplyChanges(kSession);
        }
        ASSERT_NO_THROW(tree.CheckIntegrity());
        TNEVKeyPath path;
        ASSERT_TRUE(tree.Root()->GetFirstPosition(kSession, path));
        EXPECT_GE(path.Count, 3) << "the runs span nodes of two levels";
        EXPECT_EQ(tree.WalkForward(), ModelOrder(tree.Table, columns, model));
        std::shuffle(model.begin(), model.end(), random);
        for (const ModelEntry& entry : model) ASSERT_TRUE(tree.Delete(entry.Id, entry.Record));
        EXPECT_EQ(tree.WalkForward(), std::vector<RecordId>{});
    }
}

// A search for a key (no record id) from the root ends on the first entry
// of the key's run (first) or its last, as in the model, for the key of
// every tenth entry of the model; and finds nothing for a key of none.
void ExpectEqualKeySearchesFindTheirRuns(RecordTree& tree, const std::vector<TNEVKeyColumn>& columns,
                                         std::vector<ModelEntry> model) {
    std::sort(model.begin(), model.end(),
              [&](const ModelEntry& a, const ModelEntry& b) { return ModelLess(tree.Table, columns, a, b); });
    TNEVMemPtr key = tree.KeyRef.AllocShortKeyBuffer();
    for (size_t probe = 0; probe < model.size(); probe += 10) {
        auto sameKey = [&](const ModelEntry& entry) {
            return CompareModelKeys(tree.Table, columns, entry, model[probe]) == 0;
        };
        const auto first = std::find_if(model.begin(), model.end(), sameKey);
        const auto last = std::find_if(model.rbegin(), model.rend(), sameKey);
        tree.KeyRef.MakeShortKeyFromRecordBuffer(model[probe].Record.data(), key.get());
        for (const bool fromFirst : {true, false}) {
            TNEVKeyPath path;
            ASSERT_TRUE(tree.Root()->FindByCondition(kSession, fromFirst, path, scEqual, key.get())) << probe;
            EXPECT_EQ(tree.EntryAt(path), fromFirst ? first->Id : last->Id)
                << probe << (fromFirst ? " first" : " last");
        }
    }
}

// A key of one integer column is compared in place by the page search. For
// every integer width, both orders: values with their sign bit set, the
// type's extremes, runs of equal keys and nulls must land where the model
// puts them, be found again, and a search by key alone must end on the
// first or the last entry of its run.
TEST(BTreeIntegerKeyTest, EveryIntegerWidthKeepsTheModelOrder) {
    struct IntegerCase {
        TNEVBaseFieldType Type;
        int32_t Size;
    };
    const IntegerCase cases[] = {{bftSignedInt8, 1},   {bftUnsignedInt8, 1},  {bftSignedInt16, 2},
                                 {bftUnsignedInt16, 2}, {bftSignedInt32, 4},  {bftUnsignedInt32, 4},
                                 {bftDate, 4},          {bftSignedInt64, 8}};
    for (const IntegerCase& c : cases) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "type " << int(c.Type) << (descending ? " descending" : ""));
            const std::vector<TNEVKeyColumn> columns = {{"Code", descending, false, 20}};
            RecordTree tree(256, {{"Code", c.Type, c.Size}}, columns);
            std::mt19937_64 random(uint64_t(c.Type) * 7 + descending);
            std::vector<ModelEntry> model;
            for (int32_t n = 0; n < 1500; ++n) {
                ModelEntry entry{{n / 100 + 3, uint16_t(n % 100)}, tree.Table.NewRecord()};
                // Bytes of the value: all zeros, all ones, only the top bit,
                // one of a few small values (runs of equal keys), or random.
                uint64_t value;
                switch (random() % 6) {
                    case 0: value = 0; break;
                    case 1: value = ~uint64_t(0); break;
                    case 2: value = uint64_t(1) << (8 * c.Size - 1); break;
                    case 3: value = random(); break;
                    default: value = random() % 5; break;
                }
                if (random() % 12 == 0)
                    tree.Table.SetNull(entry.Record, 0);
                else
                    tree.Table.SetBytes(entry.Record, 0, &value, size_t(c.Size));
                tree.Insert(entry.Id, entry.Record);
                model.push_back(std::move(entry));
            }
            ASSERT_NO_THROW(tree.CheckIntegrity());
            EXPECT_EQ(tree.WalkForward(), ModelOrder(tree.Table, columns, model));
            ExpectEqualKeySearchesFindTheirRuns(tree, columns, model);
            for (const ModelEntry& entry : model) ASSERT_TRUE(tree.Delete(entry.Id, entry.Record));
            EXPECT_EQ(tree.WalkForward(), std::vector<RecordId>{});
        }
    }
}

const std::vector<MemoryTable::Field> kIntField = {{"Code", bftSignedInt32, 4}};
const std::vector<MemoryTable::Field> kIntAndWideFields = {{"Code", bftSignedInt32, 4},
                                                           {"Name", bftWideChar, 302}};

INSTANTIATE_TEST_SUITE_P(
    Trees, BTreeModelTest,
    ::testing::Values(TreeConfig{"IntAscending", 256, kIntField, {{"code", false, false, 20}}, 40},
                      TreeConfig{"IntDescending", 256, kIntField, {{"Code", true, false, 20}}, 40},
                      TreeConfig{"DescendingIntThenCutWide",
                                 512,
                                 kIntAndWideFields,
                                 {{"Code", true, false, 20}, {"Name", false, false, 20}},
                                 30},
                      TreeConfig{"CutWideCaseInsensitive", 512, kIntAndWideFields, {{"Name", false, true, 20}}, 30}),
    [](const ::testing::TestParamInfo<TreeConfig>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace index_test
