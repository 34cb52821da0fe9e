/*
 * Walks the rows of a table or query through a prepared SELECT and inserts new rows into tables.
 * Building a cursor describes its columns, swaps in a SELECT that leaves large values out where
 * the table allows it, and steps to the first row. Reads go through CurrentRow, which is either
 * the walk or the single row Last fetched. A new row runs from Append through SetValue or
 * CopyBlob, which collect converted values, to Post, which binds and inserts them. The batch, when
 * given, opens its transaction before that insert and counts the row after it.
 */
#include "mobile/MobileCursor.h"

#include <limits>

#include "mobile/MobileStoreError.h"
#include "mobile/MobileTexts.h"
#include "platform/AnsiCodePage.h"

namespace baselift {
namespace {

// Copies the text out, because SQLite's pointer is good only until the statement moves on or the
// value is converted again.
std::u16string ColumnText16(sqlite3_stmt* stmt, int i) {
    const int type = sqlite3_column_type(stmt, i);  // asked first: a failed conversion leaves the value NULL
    const void* p = sqlite3_column_text16(stmt, i);
    // Asked after the text, so that the count is of the UTF-16 form: "abc" gives 6 bytes and so 3
    // units.
    int bytes = sqlite3_column_bytes16(stmt, i);
    // A text SQLite had no memory to convert reads as NULL: an error, never
    // an empty text.
    if (!p && type != SQLITE_NULL && sqlite3_errcode(sqlite3_db_handle(stmt)) == SQLITE_NOMEM)
        throw MobileStoreError("out of memory", platform::ErrorKind::OutOfMemory, 0, SQLITE_NOMEM);
    if (!p) return {};
    return std::u16string(static_cast<const char16_t*>(p), static_cast<size_t>(bytes) / 2);
}

std::u16string DecimalText(int64_t v) { return platform::Utf8ToUtf16(std::to_string(v)); }

}  // namespace

// Post calls this once the values are bound and before the insert steps. The open batch is
// committed before the indexes are built, and the new transaction begins only after that, so the
// build lies in neither batch.
void MobileBatch::BeforePost(std::string_view table) {
    if (deferred_ && deferred_->NeededBefore(table)) {
        Finish();
        deferred_->Build();
    }
    if (every_ > 0 && sqlite3_get_autocommit(db_)) ExecSql(db_, "BEGIN");
}

// With every_ = 3 the third post brings pending_ to 3 and commits; the next BeforePost then finds
// autocommit on and begins anew. With every_ = 0 nothing is counted.
void MobileBatch::AfterPost() {
    if (every_ > 0 && ++pending_ >= every_) Finish();
}

// Autocommit being off is how SQLite tells that a transaction is open, so a call with none open
// does nothing but zero the count. The test is of the whole connection: a transaction begun
// elsewhere on db_ would be committed too.
void MobileBatch::Finish() {
    pending_ = 0;
    if (!sqlite3_get_autocommit(db_)) ExecSql(db_, "COMMIT");
}

std::unique_ptr<MobileCursor> MobileCursor::ForTable(sqlite3* db, const std::string& table, MobileBatch* batch,
                                                    const std::string& orderBy, LongTexts longTexts) {
    std::string sql = "SELECT * FROM " + QuoteIdentifier(table);
    if (!orderBy.empty()) sql += " ORDER BY " + orderBy;
    auto cursor = std::unique_ptr<MobileCursor>(new MobileCursor(db, table, sql, true, batch, orderBy, longTexts));
    // The row count does not depend on the order, so an ordered table is counted without its ORDER
    // BY and SQLite has nothing to sort.
    if (!orderBy.empty()) cursor->countSql_ = "SELECT count(*) FROM " + QuoteIdentifier(table);
    return cursor;
}

// With isTable false the SELECT runs as given, without streamed BLOBs, and Append refuses. "query"
// stands in for the table name in error messages.
std::unique_ptr<MobileCursor> MobileCursor::ForQuery(sqlite3* db, const std::string& selectSql,
                                                    const std::string& countSql) {
    auto cursor = std::unique_ptr<MobileCursor>(new MobileCursor(db, "query", selectSql, false, nullptr));
    cursor->countSql_ = countSql;
    return cursor;
}

// The order matters: the first SELECT supplies columns_, the streaming SELECT is built from them
// and adds columns of its own behind them, and First comes last, so a new cursor already stands on
// its first row or at the end.
MobileCursor::MobileCursor(sqlite3* db, std::string sourceName, std::string selectSql, bool isTable,
                           MobileBatch* batch, const std::string& orderBy, LongTexts longTexts)
    : db_(db), batch_(batch), sourceName_(std::move(sourceName)), selectSql_(std::move(selectSql)), isTable_(isTable),
      longTexts_(longTexts) {
    select_ = SqliteStatement(db_, selectSql_);  // fails with SQLite's message, e.g. "no such table: x"
    const int n = sqlite3_column_count(select_.get());
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(select_.get(), i);
        // SQLite gives no declared type for an expression such as count(*); the empty text makes
        // the column Other, read by its storage class.
        const char* decl = sqlite3_column_decltype(select_.get(), i);
        columns_.push_back(DescribeColumn(name ? name : "", decl ? decl : ""));
    }
    // These -1 entries stay when SelectWithStreamedBlobs returns false, and then each value is
    // read straight from its row.
    streamedLength_.assign(columns_.size(), -1);
    textLeftOut_.assign(columns_.size(), -1);
    if (isTable_) SelectWithStreamedBlobs(orderBy);
    pending_.resize(columns_.size());
    everyColumnInserted_ = isTable_ && !TableHasDefaults();
    First();
}

// For columns A WORD and B BLOB the SELECT yields A, B or NULL, B's length or NULL, and rowid. So
// lengthAt is {-1, 2} and rowidColumn_ is 3, while A and B keep positions 0 and 1, which
// ReadColumn relies on.
bool MobileCursor::SelectWithStreamedBlobs(const std::string& orderBy) {
    // Column k keeps its place; the lengths of the large BLOBs and the rowid
    // follow the table's columns.
    std::string values, lengths;
    std::vector<int> lengthAt(columns_.size(), -1), textAt(columns_.size(), -1);
    int next = int(columns_.size());
    const std::string limit = std::to_string(kStreamedBlobSize);
    for (size_t k = 0; k < columns_.size(); ++k) {
        const std::string c = QuoteIdentifier(columns_[k].name);
        values += k ? ", " : "";
        if (columns_[k].kind == ColumnKind::Memo && longTexts_ == LongTexts::Streamed) {
            const std::string text = "typeof(" + c + ") = 'text'";
            values += "CASE WHEN " + text + " THEN NULL ELSE " + c + " END AS " + c;
            // The comparison itself is selected: 1 for a text that was left out, 0 for any other
            // value, which then comes with the row.
            lengths += ", " + text;
            textAt[k] = next++;
            continue;
        }
        // Other is included because a column of unknown type may hold a BLOB as well. The
        // remaining kinds refuse a BLOB when read, so they are selected plainly.
        if (columns_[k].kind != ColumnKind::Blob && columns_[k].kind != ColumnKind::Other) {
            values += c;
            continue;
        }
        // The limit itself still counts as small: 262144 bytes come with the row, 262145 are
        // streamed. CopyBlob draws the line at the same place.
        const std::string large = "typeof(" + c + ") = 'blob' AND length(" + c + ") > " + limit;
        values += "CASE WHEN " + large + " THEN NULL ELSE " + c + " END AS " + c;
        lengths += ", CASE WHEN " + large + " THEN length(" + c + ") END";
        lengthAt[k] = next++;
    }
    if (lengths.empty()) return false;
    for (const MobileColumn& column : columns_)
        if (NamesEqual(column.name, "rowid")) return false;  // the name would be the column's, not the rowid
    std::string sql = "SELECT " + values + lengths + ", rowid FROM " + QuoteIdentifier(sourceName_);
    if (!orderBy.empty()) sql += " ORDER BY " + orderBy;
    // Prepared with the plain SQLite call because failure is an expected answer here, where
    // SqliteStatement would throw.
    sqlite3_stmt* probe = nullptr;
    // A table without a rowid (or with a column of that name) is read as it was.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &probe, nullptr) != SQLITE_OK || !probe) {
        sqlite3_finalize(probe);
        return false;
    }
    sqlite3_finalize(probe);
    // Members change only after the probe has succeeded, so a false return leaves the cursor on
    // its first SELECT. selectSql_ must change along with select_: Last wraps that text, and its
    // row has to have the same column positions.
    select_ = SqliteStatement(db_, sql);
    selectSql_ = sql;
    streamedLength_ = std::move(lengthAt);
    textLeftOut_ = std::move(textAt);
    rowidColumn_ = next;
    return true;
}

// table_info gives one row per column of the table, and dflt_value is NULL where no DEFAULT was
// declared. One default is enough to make Post insert just the columns that were set.
bool MobileCursor::TableHasDefaults() const {
    SqliteStatement info(db_, "PRAGMA table_info(" + QuoteIdentifier(sourceName_) + ")");
    const int defaultColumn = 4;  // cid, name, type, notnull, dflt_value, pk
    while (info.Step())
        if (sqlite3_column_type(info.get(), defaultColumn) != SQLITE_NULL) return true;
    return false;
}

sqlite3_stmt* MobileCursor::CurrentRow() const { return onLastRow_ ? lastRow_.get() : select_.get(); }

// recNo_ moves only when a row arrives, so at the end it still holds the number of the last row
// reached.
void MobileCursor::StepCurrent() {
    SqliteStatement& s = onLastRow_ ? lastRow_ : select_;
    if (s.Step()) {
        ++recNo_;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

void MobileCursor::First() {
    onLastRow_ = false;
    // The statement of Last holds its row, BLOB and all, until it is reset.
    if (lastRow_) lastRow_.Reset();
    select_.Reset();
    recNo_ = 0;
    StepCurrent();
}

// After Last there is no row to step to: the end is marked directly and recNo_ keeps the last
// row's number. Past the end, further calls change nothing.
void MobileCursor::Next() {
    if (eof_) return;
    if (onLastRow_) {
        eof_ = true;
        return;
    }
    StepCurrent();
}

// With 5 rows the offset is 4 and recNo_ is set to 4, which StepCurrent raises to 5. select_ stays
// where it was; First is the way back to the walk.
void MobileCursor::Last() {
    // Positions on the last row without walking (and reading) every row
    // before it: count, then fetch the one row at that offset.
    const int64_t count = RecordCount();
    if (count == 0) {
        // On an empty source First leaves eof_ true and recNo_ 0.
        First();
        return;
    }
    lastRow_ = SqliteStatement(db_, "SELECT * FROM (" + selectSql_ + ") LIMIT 1 OFFSET ?");
    sqlite3_bind_int64(lastRow_.get(), 1, count - 1);
    onLastRow_ = true;
    recNo_ = count - 1;
    StepCurrent();
}

int64_t MobileCursor::RecordCount() {
    SqliteStatement count(db_, countSql_.empty() ? "SELECT count(*) FROM (" + selectSql_ + ")" : countSql_);
    count.Step();
    return sqlite3_column_int64(count.get(), 0);
}

size_t MobileCursor::ColumnIndex(std::string_view field) {
    return positions_.Find(field, [this](std::string_view name) {
        // Where a query yields two columns of the same name, the first one is found.
        for (size_t i = 0; i < columns_.size(); ++i)
            if (NamesEqual(columns_[i].name, name)) return i;
        throw MobileStoreError(sourceName_ + ": Field '" + std::string(name) + "' not found");
    });
}

void MobileCursor::ValueError(size_t column, const std::string& what) const {
    // A record being written has no number yet: the job names it.
    throw MobileStoreError(mobile_texts::ValueAt(sourceName_, columns_[column].name, columns_[column].declaredType,
                                                 appending_ ? 0 : recNo_) +
                           what);
}

// While a row is being appended this answers from the pending values, already converted for their
// columns, and an unset one gives a null value. Otherwise it reads the current row.
FieldValue MobileCursor::GetValue(std::string_view field) {
    if (appending_) {
        const auto& v = pending_[ColumnIndex(field)];
        return v ? *v : FieldValue();
    }
    if (eof_) throw MobileStoreError(sourceName_ + ": Cannot read a field at the end of the dataset");
    return ReadColumn(ColumnIndex(field));
}

int64_t MobileCursor::StreamedSize(size_t column) const {
    const int at = streamedLength_[column];
    if (at < 0 || sqlite3_column_type(CurrentRow(), at) == SQLITE_NULL) return -1;
    return sqlite3_column_int64(CurrentRow(), at);
}

namespace {

// The connection's last error, said of `where` (SQLite's message names no file or row).
MobileStoreError SqliteErrorAt(sqlite3* db, const std::string& where) {
    const MobileStoreError e = SqliteError(db);
    return MobileStoreError(where + ": " + e.what(), e.Kind(), e.OSError(), e.SqliteCode());
}

// A large BLOB of one row read through SQLite's incremental BLOB I/O; the
// reader closes the handle unless the cursor keeps it (`owned` false).
class SqliteValueReader : public BlobValueReader {
public:
    SqliteValueReader(sqlite3* db, sqlite3_blob* blob, int64_t size, std::string where, bool owned = true)
        : db_(db), blob_(blob), size_(size), where_(std::move(where)), owned_(owned) {}
    ~SqliteValueReader() override {
        if (owned_) sqlite3_blob_close(blob_);
    }
    SqliteValueReader(const SqliteValueReader&) = delete;
    SqliteValueReader& operator=(const SqliteValueReader&) = delete;

    int64_t Size() const override { return size_; }
    size_t Read(uint8_t* buffer, size_t count) override {
        // Cut to what is left of the value: with size_ 10 and at_ 8, a request for 5 reads 2
        // bytes, and the next one returns 0 as the end.
        const int n = int(std::min<int64_t>(int64_t(count), size_ - at_));
        if (n <= 0) return 0;
        if (sqlite3_blob_read(blob_, buffer, n, int(at_)) != SQLITE_OK) throw SqliteErrorAt(db_, where_);
        at_ += n;
        return size_t(n);
    }

private:
    sqlite3* db_;
    sqlite3_blob* blob_;
    int64_t size_;
    int64_t at_ = 0;
    std::string where_;
    bool owned_;
};

}  // namespace

MobileCursor::TextHandles::~TextHandles() {
    for (sqlite3_blob* handle : open) sqlite3_blob_close(handle);
}

// Opens the value read-only by the row's rowid. `size` is the length the SELECT reported; a handle
// of another length means that the value has changed since the row was read, and that is refused
// rather than cut or padded. On success the reader takes over the handle and closes it.
std::unique_ptr<BlobValueReader> MobileCursor::OpenStreamed(size_t column, int64_t size) const {
    const sqlite3_int64 rowid = sqlite3_column_int64(CurrentRow(), rowidColumn_);
    const std::string where = mobile_texts::BlobAt(sourceName_, columns_[column].name, recNo_, rowid);
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db_, "main", sourceName_.c_str(), columns_[column].name.c_str(), rowid, 0, &blob) !=
        SQLITE_OK) {
        MobileStoreError error = SqliteErrorAt(db_, where);
        sqlite3_blob_close(blob);
        throw error;
    }
    if (size < 0) size = sqlite3_blob_bytes(blob);
    if (sqlite3_blob_bytes(blob) != size) {
        sqlite3_blob_close(blob);
        throw MobileStoreError(where + ": " + mobile_texts::kBlobChanged, platform::ErrorKind::Damaged);
    }
    return std::make_unique<SqliteValueReader>(db_, blob, size, where);
}

// Only a large BLOB of the current row is streamed. A value that came with its row, a row being
// appended and the end of the data are left to the base class.
std::unique_ptr<BlobValueReader> MobileCursor::OpenBlob(std::string_view field) {
    if (appending_ || eof_) return RecordCursor::OpenBlob(field);
    const size_t column = ColumnIndex(field);
    const int64_t size = StreamedSize(column);
    if (size >= 0) return OpenStreamed(column, size);
    return RecordCursor::OpenBlob(field);
}

bool MobileCursor::TextLeftOut(size_t column) const {
    const int at = textLeftOut_[column];
    return at >= 0 && sqlite3_column_int(CurrentRow(), at) != 0;
}

// Null means that the text was not left out of the row, so GetValue has it. The reader borrows the
// column's handle: the next call for the same column moves that handle to another row, so the
// earlier reader must be finished by then.
std::unique_ptr<BlobValueReader> MobileCursor::OpenLongText(std::string_view field) {
    if (appending_ || eof_) return nullptr;
    const size_t column = ColumnIndex(field);
    if (!TextLeftOut(column)) return nullptr;
    // One handle per column, moved from row to row: the row's text is read
    // before the cursor moves on (verify reads each record's values in turn).
    if (textHandles_.open.size() < columns_.size()) textHandles_.open.resize(columns_.size(), nullptr);
    // A reference to the slot, so that a handle opened or dropped below is what the next row
    // finds.
    sqlite3_blob*& handle = textHandles_.open[column];
    const sqlite3_int64 rowid = sqlite3_column_int64(CurrentRow(), rowidColumn_);
    if (handle && sqlite3_blob_reopen(handle, rowid) != SQLITE_OK) {
        // A failed reopen leaves the handle aborted: opened afresh below,
        // which raises with the row named when the row cannot be read.
        sqlite3_blob_close(handle);
        handle = nullptr;
    }
    const std::string where = mobile_texts::BlobAt(sourceName_, columns_[column].name, recNo_, rowid);
    if (!handle &&
        sqlite3_blob_open(db_, "main", sourceName_.c_str(), columns_[column].name.c_str(), rowid, 0, &handle) !=
            SQLITE_OK) {
        MobileStoreError error = SqliteErrorAt(db_, where);
        sqlite3_blob_close(handle);
        handle = nullptr;
        throw error;
    }
    // The size is asked after the handle has been moved, as it differs from row to row. It counts
    // UTF-8 bytes, not characters.
    return std::make_unique<SqliteValueReader>(db_, handle, sqlite3_blob_bytes(handle), where, false);
}

// The walked row holds NULL in place of this text, so the value is fetched by rowid, and SQLite
// converts it to UTF-16. No row under that rowid means that it went away after the cursor read it.
FieldValue MobileCursor::ReadLeftOutText(size_t column) const {
    SqliteStatement one(db_, "SELECT " + QuoteIdentifier(columns_[column].name) + " FROM " +
                                 QuoteIdentifier(sourceName_) + " WHERE rowid = ?");
    sqlite3_bind_int64(one.get(), 1, sqlite3_column_int64(CurrentRow(), rowidColumn_));
    if (!one.Step()) throw MobileStoreError(sourceName_ + ": " + mobile_texts::kBlobChanged, platform::ErrorKind::Damaged);
    return FieldValue::Text(TrimTrailingControls(ColumnText16(one.get(), 0)));
}

// Left-out texts and streamed BLOBs show as NULL in their own column, so both are asked about
// before the test for NULL; the other way round they would read as missing values.
FieldValue MobileCursor::ReadColumn(size_t column) const {
    if (TextLeftOut(column)) return ReadLeftOutText(column);
    sqlite3_stmt* row = CurrentRow();
    const int i = static_cast<int>(column);
    if (const int64_t size = StreamedSize(column); size >= 0) {
        // Asked for whole: read so, from the value's pages.
        Bytes bytes(static_cast<size_t>(size));
        std::unique_ptr<BlobValueReader> reader = OpenStreamed(column, size);
        // OpenStreamed has checked the length, so each Read returns at least one byte or throws
        // until the buffer is full.
        for (size_t at = 0; at < bytes.size();) at += reader->Read(bytes.data() + at, bytes.size() - at);
        return FieldValue::Blob(std::move(bytes));
    }
    const int type = sqlite3_column_type(row, i);
    if (type == SQLITE_NULL) return {};

    // Ends in ValueError, which throws, so the cases that call it do not go on. The type was taken
    // beforehand, because asking for the text may convert the value. At most 40 bytes of it are
    // shown.
    auto unexpected = [&]() {
        std::string shown;
        if (type == SQLITE_TEXT || type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
            const unsigned char* t = sqlite3_column_text(row, i);
            shown = t ? std::string(reinterpret_cast<const char*>(t)) : "";
            if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
        }
        ValueError(column, mobile_texts::UnexpectedValue(type, shown, columns_[column].kind));
    };

    switch (columns_[column].kind) {
        case ColumnKind::Word:
        case ColumnKind::Byte:
        case ColumnKind::BigInteger:
            // NUMERIC and INTEGER affinity store every well-formed integer as
            // INTEGER; anything else here is not a number of this column.
            if (type != SQLITE_INTEGER) unexpected();
            return FieldValue::Integer(sqlite3_column_int64(row, i));
        case ColumnKind::Text:
            // Numbers pass: a column declared STRING has NUMERIC affinity in SQLite, so the text
            // "12" is stored as INTEGER 12, and it reads back here as "12".
            if (type == SQLITE_BLOB) unexpected();
            return FieldValue::Text(TrimTrailingControls(ColumnText16(row, i)));
        case ColumnKind::Memo:
            if (type == SQLITE_BLOB) unexpected();
            // As the file holds it: what the desktop side's code page cannot
            // hold is for the desktop store (and the job's report) to meet.
            return FieldValue::Text(TrimTrailingControls(ColumnText16(row, i)));
        case ColumnKind::Blob: {
            if (type != SQLITE_BLOB) unexpected();
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(row, i));
            const int n = sqlite3_column_bytes(row, i);
            // SQLite gives a null pointer for a zero-length BLOB; it becomes an empty BLOB,
            // distinct from the null value returned above for SQL NULL.
            return FieldValue::Blob(p ? Bytes(p, p + n) : Bytes());
        }
        case ColumnKind::Other:
            break;
    }
    // A column of a type the game schema does not use: by storage class.
    switch (type) {
        case SQLITE_INTEGER: return FieldValue::Integer(sqlite3_column_int64(row, i));
        case SQLITE_BLOB: {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(row, i));
            return FieldValue::Blob(p ? Bytes(p, p + sqlite3_column_bytes(row, i)) : Bytes());
        }
        default: return FieldValue::Text(TrimTrailingControls(ColumnText16(row, i)));
    }
}

// Drops what an earlier, unposted Append collected. The reading position is not touched, so after
// Post or Cancel GetValue reads the same row as before.
void MobileCursor::Append() {
    if (!isTable_) throw MobileStoreError("Cannot modify a read-only dataset");
    appending_ = true;
    pendingBlob_.reset();
    for (auto& v : pending_) v.reset();
}

void MobileCursor::Cancel() {
    appending_ = false;
    pendingBlob_.reset();
    for (auto& v : pending_) v.reset();
}

// Checks a value against its column before it is bound, so a wrong one is reported with its column
// at SetValue and not at Post. Integers go into text columns as their digits, text goes into
// integer columns if it parses as a number, and a BLOB fits only Blob and Other.
FieldValue MobileCursor::ConvertForColumn(size_t column, FieldValue value) const {
    const MobileColumn& c = columns_[column];
    auto asInteger = [&]() -> int64_t {
        if (value.IsInteger()) return value.AsInteger();
        if (value.IsText()) {
            if (auto v = ParseInteger(TrimTrailingControls(value.AsText()))) return *v;
            ValueError(column, mobile_texts::NotAnInteger(platform::Utf16ToUtf8(value.AsText())));
        }
        ValueError(column, mobile_texts::CannotTake(SQLITE_BLOB, c.kind));
    };

    switch (c.kind) {
        case ColumnKind::Word:
        case ColumnKind::Byte: {
            const int64_t v = asInteger();
            const IntegerRange range = c.kind == ColumnKind::Word ? kWordRange : kByteRange;
            // Word and Byte have bounds narrower than the 64-bit integer that is bound, so SQLite
            // would store an excess value without complaint. BigInteger takes whatever an int64_t
            // holds.
            if (v < range.lo || v > range.hi)
                ValueError(column, mobile_texts::OutOfRange(v, range.lo, range.hi));
            return FieldValue::Integer(v);
        }
        case ColumnKind::BigInteger:
            return FieldValue::Integer(asInteger());
        case ColumnKind::Text:
        case ColumnKind::Memo: {
            if (value.IsBlob()) ValueError(column, mobile_texts::CannotTake(SQLITE_BLOB, c.kind));
            std::u16string text = value.IsInteger() ? DecimalText(value.AsInteger()) : value.TakeText();
            if (c.kind == ColumnKind::Memo) text = ThroughAnsiCodePage(std::move(text));
            return FieldValue::Text(TrimTrailingControls(std::move(text)));
        }
        case ColumnKind::Blob:
            if (!value.IsBlob())
                ValueError(column, mobile_texts::CannotTake(value.IsInteger() ? SQLITE_INTEGER : SQLITE_TEXT, c.kind));
            return value;
        case ColumnKind::Other:
            break;
    }
    if (!value.IsText()) return value;
    return FieldValue::Text(TrimTrailingControls(value.TakeText()));
}

void MobileCursor::SetValue(std::string_view field, const FieldValue& value) { SetValue(field, FieldValue(value)); }

void MobileCursor::SetValue(std::string_view field, FieldValue&& value) {
    if (!appending_) throw MobileStoreError(sourceName_ + ": Dataset not in edit or insert mode");
    const size_t column = ColumnIndex(field);
    // Post prefers pendingBlob_ to the value in pending_, so a BLOB copied earlier into this
    // column has to go, or it would be stored in place of the new value.
    if (pendingBlob_ && pendingBlob_->column == column) pendingBlob_.reset();
    if (value.IsNull()) {
        // Null is kept as unset: Post stores NULL, or the column's DEFAULT where it has one.
        pending_[column].reset();
        return;
    }
    pending_[column] = ConvertForColumn(column, std::move(value));
}

// The bytes take one of three ways to Post: above kStreamedBlobSize the reader is kept and read
// after the insert, a value the reader already holds is bound from there, and any other is read
// into blobBuffer_ now. A source without a value leaves the column unset.
void MobileCursor::CopyBlob(std::string_view field, RecordCursor& source) {
    if (!appending_) throw MobileStoreError(sourceName_ + ": Dataset not in edit or insert mode");
    const size_t column = ColumnIndex(field);
    if (pendingBlob_ && pendingBlob_->column == column) pendingBlob_.reset();
    std::unique_ptr<BlobValueReader> value = source.OpenBlob(field);
    if (!value) {
        pending_[column].reset();
        return;
    }
    // The column's kind is checked as for any value; the bytes are bound in Post.
    pending_[column] = ConvertForColumn(column, FieldValue::Blob({}));
    // The empty BLOB just put in pending_ marks the column as set, so that the INSERT includes it;
    // the true size and bytes are kept here.
    PendingBlob blob{column, value->Size(), false, nullptr};
    if (blob.size > kStreamedBlobSize) {
        blob.streamed = true;
        blob.reader = std::move(value);
    } else if (value->Held()) {
        blob.reader = std::move(value);  // its bytes are bound as they lie
    } else {
        // Grown, never shrunk: a row's bytes overwrite the last row's in place.
        if (blobBuffer_.size() < size_t(blob.size)) blobBuffer_.resize(size_t(blob.size));
        for (int64_t at = 0; at < blob.size;) {
            const size_t n = value->Read(blobBuffer_.data() + at, size_t(blob.size - at));
            // A source that ends before its stated size is an error, as the rest of the buffer
            // would still hold an earlier row's bytes.
            if (n == 0) throw MobileStoreError(sourceName_ + ": " + mobile_texts::kBlobEndedEarly);
            at += int64_t(n);
        }
    }
    pendingBlob_ = std::move(blob);
}

// Incremental I/O cannot change a value's length, so the insert must already have stored a
// zeroblob of exactly blob.size. A value of 600000 bytes goes over in pieces of 262144, 262144 and
// 75712 when the reader fills each request.
void MobileCursor::WriteStreamedBlob(sqlite3_int64 rowid) {
    PendingBlob& blob = *pendingBlob_;
    const std::string where = mobile_texts::BlobAt(sourceName_, columns_[blob.column].name, 0, rowid);
    sqlite3_blob* handle = nullptr;
    if (sqlite3_blob_open(db_, "main", sourceName_.c_str(), columns_[blob.column].name.c_str(), rowid, 1, &handle) !=
        SQLITE_OK) {
        MobileStoreError error = SqliteErrorAt(db_, where);
        sqlite3_blob_close(handle);
        throw error;
    }
    struct Close {
        sqlite3_blob* handle;
        ~Close() { sqlite3_blob_close(handle); }
    } close{handle};
    const size_t piece = size_t(kStreamedBlobSize);
    if (blobBuffer_.size() < piece) blobBuffer_.resize(piece);
    for (int64_t at = 0; at < blob.size;) {
        const size_t n = blob.reader->Read(blobBuffer_.data(), size_t(std::min<int64_t>(int64_t(piece), blob.size - at)));
        if (n == 0) throw MobileStoreError(where + ": " + mobile_texts::kBlobEndedEarly);
        if (sqlite3_blob_write(handle, blobBuffer_.data(), int(n), int(at)) != SQLITE_OK)
            throw SqliteErrorAt(db_, where);
        at += int64_t(n);
    }
    // The guard is disarmed first so that the handle is closed once. This close is made by hand
    // because its result matters: it can report a write that failed.
    close.handle = nullptr;
    if (sqlite3_blob_close(handle) != SQLITE_OK) throw SqliteErrorAt(db_, where);
}

SqliteStatement& MobileCursor::InsertStatementForPending() {
    if (everyColumnInserted_) {
        if (!allColumnsInsert_) {
            std::vector<size_t> every(columns_.size());
            for (size_t i = 0; i < every.size(); ++i) every[i] = i;
            allColumnsInsert_ = BuildInsert(every);
        }
        return allColumnsInsert_;
    }
    // With columns 0 and 2 set this is {0, 2}, the key of the INSERT in inserts_ and, in Post, the
    // map from parameter to column.
    setColumns_.clear();
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i]) setColumns_.push_back(i);
    if (lastInsert_ && *lastColumns_ == setColumns_) return *lastInsert_;
    auto it = inserts_.find(setColumns_);
    if (it == inserts_.end()) it = inserts_.emplace(setColumns_, BuildInsert(setColumns_)).first;
    lastColumns_ = &it->first;
    lastInsert_ = &it->second;
    return it->second;
}

// For {0, 2} of columns A, B, C in table T the text is INSERT INTO T (A, C) VALUES (?, ?), names
// quoted.
SqliteStatement MobileCursor::BuildInsert(const std::vector<size_t>& setColumns) const {
    std::string sql = "INSERT INTO " + QuoteIdentifier(sourceName_);
    // SQLite accepts no empty column list, so a row with nothing set needs this form.
    if (setColumns.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        for (size_t k = 0; k < setColumns.size(); ++k) {
            names += (k ? ", " : "") + QuoteIdentifier(columns_[setColumns[k]].name);
            marks += k ? ", ?" : "?";
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    return SqliteStatement(db_, sql);
}

// On failure the exception leaves appending_ and pending_ as they were, and the row remains open
// until Cancel or another Append drops it.
void MobileCursor::Post() {
    if (!appending_) throw MobileStoreError(sourceName_ + ": Dataset not in edit or insert mode");
    SqliteStatement& insert = InsertStatementForPending();
    sqlite3_stmt* s = insert.get();
    // Every step is followed by a reset and a clear of the bindings; only a
    // step that failed may have left the statement unreset.
    sqlite3_reset(s);
    // The pending values outlive the step, so SQLite may read them in place
    // (SQLITE_STATIC) instead of copying each text and BLOB first; the
    // bindings are cleared once the row is stored (or refused), before the
    // values go.
    struct ClearBindingsOnFailure {
        sqlite3_stmt* s;
        bool cleared = false;
        ~ClearBindingsOnFailure() {
            if (!cleared) sqlite3_clear_bindings(s);
        }
    } clearOnFailure{s};
    // Parameter k + 1 is column setColumns_[k], or column k itself in the
    // INSERT of every column (whose unset columns stay NULL).
    const size_t bound = everyColumnInserted_ ? pending_.size() : setColumns_.size();
    for (size_t k = 0; k < bound; ++k) {
        const std::optional<FieldValue>& pending = pending_[everyColumnInserted_ ? k : setColumns_[k]];
        if (!pending) continue;
        const FieldValue& v = *pending;
        const int p = static_cast<int>(k + 1);
        // Tested before the value's own type, as pending_ holds just an empty BLOB for this
        // column.
        if (pendingBlob_ && pendingBlob_->column == (everyColumnInserted_ ? k : setColumns_[k])) {
            const PendingBlob& blob = *pendingBlob_;
            // A streamed BLOB reserves its full length here and is filled after the insert. An
            // empty one takes the same call, since its data pointer may be null and would bind
            // NULL.
            if (blob.streamed || blob.size == 0) sqlite3_bind_zeroblob64(s, p, sqlite3_uint64(blob.size));
            else sqlite3_bind_blob64(s, p, blob.Data(blobBuffer_), sqlite3_uint64(blob.size), SQLITE_STATIC);
        } else if (v.IsInteger()) {
            sqlite3_bind_int64(s, p, v.AsInteger());
        } else if (v.IsText()) {
            const auto& t = v.AsText();
            // The length is given in bytes, two for each UTF-16 unit.
            sqlite3_bind_text16(s, p, t.data(), static_cast<int>(t.size() * 2), SQLITE_STATIC);
        } else if (v.IsBlob()) {
            const auto& b = v.AsBlob();
            // A zero-length BLOB stays a BLOB: a null pointer would bind NULL.
            if (b.empty()) sqlite3_bind_zeroblob(s, p, 0);
            else sqlite3_bind_blob64(s, p, b.data(), b.size(), SQLITE_STATIC);
        }
    }
    if (batch_) batch_->BeforePost(sourceName_);
    if (pendingBlob_ && pendingBlob_->streamed) {
        // The row and its BLOB's bytes stand or fall together: a savepoint
        // (the transaction itself when none is open) around both.
        ExecSql(db_, "SAVEPOINT streamed_blob");
        try {
            // The insert comes first because the BLOB is opened by the new row's rowid, which
            // SQLite reports only afterwards.
            StepInsert(insert);
            clearOnFailure.cleared = true;
            WriteStreamedBlob(sqlite3_last_insert_rowid(db_));
        } catch (...) {
            // ROLLBACK TO undoes the row but leaves the savepoint open, so RELEASE has to follow;
            // rows posted earlier in the batch stay. The result is not checked, so that the first
            // error is the one rethrown.
            sqlite3_exec(db_, "ROLLBACK TO streamed_blob; RELEASE streamed_blob", nullptr, nullptr, nullptr);
            pendingBlob_.reset();
            throw;
        }
        ExecSql(db_, "RELEASE streamed_blob");
    } else {
        StepInsert(insert);  // one row: in SQLite's automatic transaction, or in the open batch
        clearOnFailure.cleared = true;
    }
    pendingBlob_.reset();
    if (batch_) batch_->AfterPost();
    appending_ = false;
    for (auto& v : pending_) v.reset();
}

// When the step throws, the two calls after it are skipped: Post's guard then clears the bindings,
// and the next Post resets the statement before using it.
void MobileCursor::StepInsert(SqliteStatement& insert) {
    insert.Step();
    sqlite3_reset(insert.get());
    sqlite3_clear_bindings(insert.get());
}

}  // namespace baselift
