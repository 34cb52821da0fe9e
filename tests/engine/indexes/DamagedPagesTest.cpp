// Index pages damaged at random: every operation on the tree either works
// or raises an engine error; none reads outside a page or runs for ever.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/indexes/BTreePage.h"
#include "engine/indexes/BTreePageIndex.h"
#include "tests/engine/indexes/IndexTestSupport.h"

namespace index_test {
namespace {

TEST(DamagedPagesTest, RandomDamageRaisesEngineErrorsOnly) {
    MemoryPageManager pm(300);  // 40 leaf entries per page: a tree three levels deep
    TNEVBTreeRecordPageIndex index(pm);
    index.SetMaxRecordsOnPage(95);
    index.CreateIndex(kSession);
    for (int32_t page = 100; page < 2100; ++page) index.AddRecord(kSession, page, uint16_t(page % 90 + 1));
    pm.CommitAndFlush();
    const std::map<int32_t, std::vector<uint8_t>> pristine = pm.Images();
    std::vector<int32_t> pageNos;
    for (const auto& [pageNo, image] : pristine) pageNos.push_back(pageNo);

    std::mt19937 random(99);
    int errors = 0;
    for (int round = 0; round < 300; ++round) {
        pm.Images() = pristine;
        // A few bytes of the index part of one or two pages.
        for (int hit = 0; hit < 1 + round % 2; ++hit) {
            std::vector<uint8_t>& image = pm.Images()[pageNos[random() % pageNos.size()]];
            const size_t span = round % 3 == 0 ? 18 : image.size() - kNEVPageHeaderSize;  // header, or anywhere
            for (int flip = 0; flip < 3; ++flip)
                image[kNEVPageHeaderSize + random() % span] = uint8_t(random());
        }
        try {
            index.CheckIntegrity(kSession);
            index.Validate(kSession, index.GetRecordCount(kSession));
            int32_t pageNo = -1, steps = 0;
            for (bool more = index.GetFirstRecordPage(kSession, pageNo); more && steps < 5000; ++steps)
                more = index.GetNextRecordPage(kSession, pageNo, pageNo);
            index.FindPageForNewRecord(kSession, pageNo);
            index.AddRecord(kSession, 5000 + round, 1);
            index.DeleteRecord(kSession, 100 + round, 0);
            int32_t onPage = 0;
            index.GetRecordByRecNo(kSession, pageNo, onPage, round * 7);
        } catch (const ENEVException&) {
            ++errors;
        }
        pm.CancelChanges(kSession);
        pm.ClearCache();
    }
    EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace index_test
