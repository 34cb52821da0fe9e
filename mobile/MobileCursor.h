#pragma once
// RecordCursor over one table or one query of a mobile-edition file.
//
// Reading walks a prepared SELECT with sqlite3_step, so a table of a million
// games is never held in memory. Writing (tables only) collects the values
// of one new row and inserts it with one INSERT in SQLite's own automatic
// transaction.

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

class MobileCursor : public RecordCursor {
public:
    // A cursor over all rows of `table` (looked up case-insensitively).
    static std::unique_ptr<MobileCursor> ForTable(sqlite3* db, const std::string& table, MobileBatch* batch = nullptr);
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

    void SuspendNotifications() override { ++suspended_; }
    void ResumeNotifications() override {
        if (suspended_ > 0) --suspended_;
    }

    const std::vector<MobileColumn>& Columns() const { return columns_; }
    // What the cursor reads from: the table name, or "query".
    const std::string& SourceName() const { return sourceName_; }

private:
    MobileCursor(sqlite3* db, std::string sourceName, std::string selectSql, bool isTable, MobileBatch* batch);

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

    int suspended_ = 0;
};

}  // namespace baselift
