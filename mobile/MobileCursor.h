#pragma once
// RecordCursor over one table or one query of a mobile-edition file.
//
// Reading walks a prepared SELECT with sqlite3_step, so a table of a million
// games is never held in memory. Writing (tables only) collects the values
// of one new row and inserts it with one INSERT in SQLite's own automatic
// transaction.
//
// A table cursor never has SQLite load a BLOB larger than kStreamedBlobSize
// with its row: its SELECT gives such a value as NULL beside its length
// (length() and typeof() read only the record header) and the rowid, and
// the value is read in pieces through SQLite's incremental BLOB I/O
// (OpenBlob). Written through CopyBlob, such a value is inserted as a
// zeroblob of its size and filled in pieces through the same I/O, in one
// savepoint with its row: neither side holds it whole.
//
// A cursor asked for streamed long texts (LongTexts::Streamed) gives a MEMO
// column's TEXT value as NULL beside typeof() alone (length() of a TEXT
// would load it to count its characters) and opens it through the same I/O,
// which gives a text's bytes as the file stores them, UTF-8 (OpenLongText).
// GetValue of such a column reads the one value with a query by rowid.

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/FieldPositionMemo.h"
#include "job/RecordCursor.h"
#include "mobile/DeferredIndexes.h"
#include "mobile/MobileColumn.h"
#include "mobile/SqliteStatement.h"

namespace baselift {

// Groups posts into transactions of `every` rows (fast mode). With every = 0
// (the default, and the window's behaviour) each post is its own automatic
// transaction. A failed post leaves the rows posted before it in the open
// transaction, and Finish commits them, so the file holds the same rows as
// in the per-record mode. A destination whose indexes come after its
// games (`deferred`, DeferredIndexes.h) gets them before the first row of
// another table, the games committed first.
class MobileBatch {
public:
    MobileBatch(sqlite3* db, int64_t every, DeferredIndexes* deferred = nullptr)
        : db_(db), every_(every), deferred_(deferred) {}
    void BeforePost(std::string_view table);
    void AfterPost();
    void Finish();  // commits an open batch

private:
    sqlite3* db_;
    int64_t every_;
    DeferredIndexes* deferred_;
    int64_t pending_ = 0;
};

// Whether a table cursor loads MEMO texts with their row or leaves them to
// OpenLongText.
enum class LongTexts { WithRow, Streamed };

class MobileCursor : public RecordCursor {
public:
    // BLOBs above this size are streamed, never loaded with their row.
    static constexpr int64_t kStreamedBlobSize = int64_t(1) << 18;

    // A cursor over all rows of `table` (looked up case-insensitively), in
    // rowid order or in the order of the ORDER BY terms `orderBy` (text of
    // this program's own, never of a file).
    static std::unique_ptr<MobileCursor> ForTable(sqlite3* db, const std::string& table, MobileBatch* batch = nullptr,
                                                  const std::string& orderBy = {},
                                                  LongTexts longTexts = LongTexts::WithRow);
    // A read-only cursor over the rows of `selectSql`. `countSql`, when
    // given, counts the same rows for RecordCount without producing them
    // (a count over an ordered query would otherwise read every row).
    static std::unique_ptr<MobileCursor> ForQuery(sqlite3* db, const std::string& selectSql,
                                                  const std::string& countSql = {});

    void First() override;
    void Next() override;
    bool Eof() const override { return eof_; }
    void Last() override;
    int64_t RecNo() const override { return recNo_; }
    int64_t RecordCount() override;

    void Append() override;
    void Post() override;
    void Cancel() override;

    FieldValue GetValue(std::string_view field) override;
    void SetValue(std::string_view field, const FieldValue& value) override;
    void SetValue(std::string_view field, FieldValue&& value) override;
    void CopyBlob(std::string_view field, RecordCursor& source) override;
    std::unique_ptr<BlobValueReader> OpenBlob(std::string_view field) override;
    std::unique_ptr<BlobValueReader> OpenLongText(std::string_view field) override;

    void SuspendNotifications() override { ++suspended_; }
    void ResumeNotifications() override {
        if (suspended_ > 0) --suspended_;
    }

    const std::vector<MobileColumn>& Columns() const { return columns_; }
    // What the cursor reads from: the table name, or "query".
    const std::string& SourceName() const { return sourceName_; }

private:
    MobileCursor(sqlite3* db, std::string sourceName, std::string selectSql, bool isTable, MobileBatch* batch,
                 const std::string& orderBy = {}, LongTexts longTexts = LongTexts::WithRow);

    // For a table: the SELECT that gives large BLOBs by length and rowid
    // (streamedLength_ and rowidColumn_ set), or false when the table has no
    // BLOB column or no rowid to open one by.
    bool SelectWithStreamedBlobs(const std::string& orderBy);
    // The row's large BLOB in `column`: its size, or -1 when the value came
    // with the row (it is not a BLOB, or it is small).
    int64_t StreamedSize(size_t column) const;
    // `size` -1: whatever the opened value holds.
    std::unique_ptr<BlobValueReader> OpenStreamed(size_t column, int64_t size) const;
    // Whether the row's `column` is a text left out of the row (LongTexts::Streamed).
    bool TextLeftOut(size_t column) const;
    FieldValue ReadLeftOutText(size_t column) const;
    // Fills the zeroblob the insert of `rowid` left in the pending BLOB's column.
    void WriteStreamedBlob(sqlite3_int64 rowid);
    void StepInsert(SqliteStatement& insert);

    // The column by name (the format's name rule), found once per spelling.
    size_t ColumnIndex(std::string_view field);
    void StepCurrent();
    sqlite3_stmt* CurrentRow() const;
    [[noreturn]] void ValueError(size_t column, const std::string& what) const;
    FieldValue ReadColumn(size_t column) const;
    // The value as the column stores it; texts and bytes are moved, not copied.
    FieldValue ConvertForColumn(size_t column, FieldValue value) const;
    // The INSERT of the columns set in pending_ (setColumns_, filled here),
    // or the INSERT of every column (allColumnsInsert_) when the table has no
    // default values. The value of a column left unset is then NULL as bound
    // (a statement starts with every parameter NULL, and its bindings are
    // cleared after each row), which is what an INSERT that leaves the column
    // out stores: the record written is the same.
    SqliteStatement& InsertStatementForPending();
    // Whether a column of the table has a DEFAULT (an INSERT that leaves it
    // out stores that default, not NULL).
    bool TableHasDefaults() const;
    SqliteStatement BuildInsert(const std::vector<size_t>& setColumns) const;

    sqlite3* db_;
    MobileBatch* batch_;  // null: every post commits on its own
    std::string sourceName_;
    std::string selectSql_;
    std::string countSql_;  // empty: RecordCount counts selectSql_'s rows
    bool isTable_;
    std::vector<MobileColumn> columns_;
    FieldPositionMemo<size_t> positions_;  // columns_ is fixed once the cursor is built

    SqliteStatement select_;     // the walk from First
    SqliteStatement lastRow_;    // the single row Last positions on
    bool onLastRow_ = false;
    bool eof_ = true;
    int64_t recNo_ = 0;

    bool appending_ = false;
    std::vector<std::optional<FieldValue>> pending_;
    bool everyColumnInserted_ = false;  // a table without defaults: one INSERT of every column
    SqliteStatement allColumnsInsert_;
    std::map<std::vector<size_t>, SqliteStatement> inserts_;  // one per set of columns (tables with defaults)
    // The columns the row being posted sets, and the INSERT of the last
    // post: a job sets the same columns in every row, so the map is looked
    // up only when they change (map nodes never move).
    std::vector<size_t> setColumns_;
    const std::vector<size_t>* lastColumns_ = nullptr;
    SqliteStatement* lastInsert_ = nullptr;

    // Per column of columns_: the select's column with the length of a large
    // BLOB (NULL otherwise), or -1 for a column that is never streamed.
    std::vector<int> streamedLength_;
    // Per column: the select's column saying the row's text was left out
    // (LongTexts::Streamed, MEMO columns), or -1.
    std::vector<int> textLeftOut_;
    // Per column: the incremental-I/O handle a left-out text was last read
    // through, moved to the next row with sqlite3_blob_reopen (opening one
    // per row compiles a statement each time). Closed with the cursor.
    struct TextHandles {
        std::vector<sqlite3_blob*> open;
        ~TextHandles();
    };
    mutable TextHandles textHandles_;
    LongTexts longTexts_ = LongTexts::WithRow;
    int rowidColumn_ = -1;

    // The BLOB CopyBlob set for the row being appended: a large one read
    // from `reader` into the row's zeroblob after the insert, or a small one
    // bound where it lies (SQLITE_STATIC): in the reader that holds it, or
    // read into blobBuffer_.
    struct PendingBlob {
        size_t column = 0;
        int64_t size = 0;
        bool streamed = false;
        std::unique_ptr<BlobValueReader> reader;
        const uint8_t* Data(const Bytes& buffer) const {
            return reader && reader->Held() ? reader->Held()->data() : buffer.data();
        }
    };
    std::optional<PendingBlob> pendingBlob_;
    // One buffer for every small BLOB and every piece of a large one: it
    // grows to the largest piece or value and stays, so no row allocates or
    // zero-fills its BLOB's memory again.
    Bytes blobBuffer_;

    int suspended_ = 0;
};

}  // namespace baselift
