// A BLOB larger than the streamed size goes into the mobile file in pieces,
// after its row: the row and its bytes are kept together or not at all,
// per record and inside a batch.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

#include "mobile/MobileCursor.h"
#include "mobile/MobileTemplate.h"
#include "tests/TempDir.h"

namespace {

using baselift::BlobValueReader;
using baselift::Bytes;
using baselift::FieldValue;
using baselift::MobileBatch;
using baselift::MobileCursor;

// Well above the streamed size and not a multiple of it: for a streamed size T this is 3T + 5,
// which leaves an odd rest for the last piece.
constexpr int64_t kSize = MobileCursor::kStreamedBlobSize * 3 + 5;

// Bytes i % 251, failing with "the disk went away" after `failAt` of them.
class PatternReader : public BlobValueReader {
public:
    explicit PatternReader(int64_t failAt) : failAt_(failAt) {}
    int64_t Size() const override { return kSize; }
    size_t Read(uint8_t* buffer, size_t count) override {
        // Checked only at the start of a call, so a piece begun below failAt_ is delivered whole
        // and the next call throws. With failAt equal to kSize all bytes arrive, but one more call
        // after the last byte would throw, so a copy has to stop by Size().
        if (at_ >= failAt_) throw std::runtime_error("the disk went away");
        const size_t n = size_t(std::min<int64_t>(int64_t(count), kSize - at_));
        // The period 251 shares no factor with a power of two, so a piece repeated or shifted by
        // such a size does not match: byte 65536 is 25, not 0.
        for (size_t i = 0; i < n; ++i) buffer[i] = uint8_t((at_ + int64_t(i)) % 251);
        at_ += int64_t(n);
        return n;
    }

private:
    int64_t failAt_;
    int64_t at_ = 0;
};

// The source of CopyBlob: only its BLOB is asked for.
class PatternSource : public baselift::RecordCursor {
public:
    explicit PatternSource(int64_t failAt) : failAt_(failAt) {}
    // Each call makes a new reader that starts at byte 0, whatever column is asked for.
    std::unique_ptr<BlobValueReader> OpenBlob(std::string_view) override { return std::make_unique<PatternReader>(failAt_); }
    void First() override {}
    void Next() override {}
    bool Eof() const override { return false; }
    void Last() override {}
    int64_t RecNo() const override { return 1; }
    int64_t RecordCount() override { return 1; }
    void Append() override {}
    void Post() override {}
    void Cancel() override {}
    FieldValue GetValue(std::string_view) override { return {}; }
    void SetValue(std::string_view, const FieldValue&) override {}
    void CopyBlob(std::string_view, RecordCursor&) override {}
    void SuspendNotifications() override {}
    void ResumeNotifications() override {}

private:
    int64_t failAt_;
};

void PostGame(MobileCursor& games, int64_t nomer, int64_t failAt) {
    games.Append();
    games.SetValue("nomer", FieldValue::Integer(nomer));
    // Lives until Post has returned, because the bytes may be fetched from it as late as that.
    PatternSource source(failAt);
    games.CopyBlob("pos_mas", source);
    games.Post();
}

TEST(StreamedBlob, ARowWhoseBytesFailToArriveIsNotKeptAndTheNextOneIsWhole) {
    // With 0 the cursor gets no batch and each record stands alone; with 10 all the records of the
    // test fit in one batch.
    for (const int64_t batchSize : {int64_t(0), int64_t(10)}) {
        SCOPED_TRACE(batchSize ? "in a batch" : "per record");
        testing_support::TempDir dir;
        const std::string path = dir.File("games.bbpn");
        schema::WriteEmptyMobileFile(path);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        {
            MobileBatch batch(db, batchSize);
            auto games = MobileCursor::ForTable(db, "BParty", batchSize ? &batch : nullptr);
            PostGame(*games, 1, kSize);
            // The reader throws only after handing out at least the streamed size plus 7 bytes, so
            // the failure comes in the middle of the value.
            EXPECT_THROW(PostGame(*games, 2, MobileCursor::kStreamedBlobSize + 7), std::runtime_error);
            // Drops the record left pending by the exception, so that the same cursor can take the
            // next one.
            games->Cancel();
            PostGame(*games, 3, kSize);
            batch.Finish();

            // Read back: 1 and 3, each whole, in pieces and whole.
            auto read = MobileCursor::ForTable(db, "BParty", nullptr, "nomer");
            std::vector<int64_t> nomers;
            for (read->First(); !read->Eof(); read->Next()) {
                nomers.push_back(read->GetValue("nomer").AsInteger());
                auto blob = read->OpenBlob("pos_mas");
                ASSERT_TRUE(blob);
                ASSERT_EQ(blob->Size(), kSize);
                Bytes bytes(static_cast<size_t>(kSize));
                // Asks for 100000 bytes even when fewer remain, so the reader has to cut the last
                // piece itself; the loop counts on at least one byte per call until the end.
                for (size_t at = 0; at < bytes.size();) at += blob->Read(bytes.data() + at, 100000);
                Bytes expected(static_cast<size_t>(kSize));
                for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint8_t(i % 251);
                EXPECT_EQ(bytes, expected);
                EXPECT_EQ(read->GetValue("pos_mas").AsBlob(), expected);
            }
            EXPECT_EQ(nomers, (std::vector<int64_t>{1, 3}));
        }
        // Comes after the inner scope, which destroys the cursors and the batch first:
        // sqlite3_close refuses a connection that still has unfinalized statements.
        sqlite3_close(db);
    }
}

}  // namespace
