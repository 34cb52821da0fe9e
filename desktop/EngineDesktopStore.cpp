#include "desktop/EngineDesktopStore.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>

#include "desktop/DesktopTemplate.h"
#include "engine/components/NEVBLOBStream.h"
#include "engine/components/NEVDatabaseRepair.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVFieldRange.h"
#include "engine/components/NEVLocalCursor.h"
#include "engine/components/NEVLocalSession.h"
#include "engine/foundation/NEVTypes.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/DiskTableData.h"
#include "job/ValueRules.h"
#include "engine/tables/TablesDatabaseData.h"
#include "job/JobTexts.h"
#include "platform/SecretMemory.h"
#include "platform/TerminalText.h"

namespace baselift {

namespace {

// Decides which fields GetValue returns as integers. Booleans count among them, while types
// outside the list, apart from BLOBs, are read as text.
bool IsIntegerField(TFieldType t) {
    switch (t) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
        case ftAutoInc:
        case ftBoolean:
            return true;
        default:
            return false;
    }
}

// The piece in which BLOBs pass between the stores.
constexpr size_t kCopyPieceSize = size_t(1) << 18;

// A large value read from its pages through the engine's stream.
class EngineValueReader : public BlobValueReader {
public:
    EngineValueReader(std::unique_ptr<TNEVStream> stream, std::string fieldName)
        : stream_(std::move(stream)), size_(stream_->GetSize()), fieldName_(std::move(fieldName)) {}
    int64_t Size() const override { return size_; }
    size_t Read(uint8_t* buffer, size_t count) override {
        const int64_t n = stream_->Read(buffer, int64_t(std::min<uint64_t>(count, uint64_t(size_ - done_))));
        if (n <= 0 && done_ < size_ && count > 0)
            throw std::runtime_error(texts::ValueEndedEarly(fieldName_, done_, size_));
        done_ += std::max<int64_t>(n, 0);
        return size_t(std::max<int64_t>(n, 0));
    }

private:
    std::unique_ptr<TNEVStream> stream_;
    int64_t size_;
    int64_t done_ = 0;
    std::string fieldName_;
};

void WriteBlob(TNEVTable& table, TNEVField& field, const Bytes& bytes) {
    auto stream = table.CreateBlobStream(field, bomWrite);
    if (!bytes.empty() && stream->Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        throw std::runtime_error(texts::ValueNotWritten(field.FieldName()));
}

// "basa_data", then "basa_data_2", "basa_data_3", ...: one name per store
// of the process.
std::string UniqueDatabaseName() {
    // The counter only rises, so a name is not used again after its store is gone. Being atomic,
    // it gives different numbers to stores constructed on different threads; n keeps this call's
    // own number.
    static std::atomic<int> stores{0};
    const int n = ++stores;
    return n == 1 ? std::string("basa_data") : "basa_data_" + std::to_string(n);
}

// The SQL name of a field's stored type: the first row of the engine's data
// type table for it (the name the schema spells it by).
std::string_view SqlTypeName(TNEVAdvancedFieldType type) {
    for (const TSQLFieldType& row : SQLFieldTypes)
        if (row.AdvancedFieldType == type) return row.SqlName;
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// EngineTableCursor

FieldValue EngineTableCursor::GetValue(std::string_view name) {
    if (table_->IsEmpty() || table_->Eof())
        throw std::runtime_error("Table '" + table_->TableName() + "' has no current record");
    TNEVField& field = Field(name);
    if (IsIntegerField(field.DataType()) && !field.IsBlob()) {
        const std::optional<int64_t> v = field.LargeIntOrNull();  // null and value in one read
        return v ? FieldValue::Integer(*v) : FieldValue();
    }
    if (field.IsNull()) return FieldValue();
    if (field.IsBlob()) {
        if (field.DataType() == ftMemo || field.DataType() == ftFmtMemo || field.DataType() == ftWideMemo)
            return FieldValue::Text(field.AsWideString());
        return FieldValue::Blob(field.AsBytes());
    }
    return FieldValue::Text(field.AsWideString());
}

// A value the field cannot take raises the engine's error as it is (its
// text names the field, its kind says a refused record): the job names
// the record, which the store cannot (a record being inserted has no
// number yet).
void EngineTableCursor::SetValue(std::string_view name, const FieldValue& value) { SetFieldValue(Slot(name), value); }

EngineTableCursor::FieldSlot EngineTableCursor::ResolveField(std::string_view name) {
    FieldSlot slot;
    slot.field = &table_->FieldByName(std::string(name));
    // The rules of the field as the file defines it, found once: a BYTE
    // field is a WORD to the dataset and a CARDINAL a LARGEINT, so the range
    // comes from the stored type.
    for (const TNEVAdvFieldDef& def : table_->AdvFieldDefs) {
        if (def.Name != slot.field->FieldName()) continue;
        const std::string_view type = SqlTypeName(def.FieldType);
        slot.range = IntegerRangeOf(type);
        slot.text = DesktopTextRuleOf(type, uint32_t(def.Size > 0 ? def.Size : 0));
        break;
    }
    return slot;
}

void EngineTableCursor::SetFieldValue(const FieldSlot& slot, const FieldValue& value) {
    TNEVField& field = *slot.field;
    if (value.IsNull()) {
        if (!field.IsNull()) field.Clear();
        return;
    }
    if (value.IsInteger()) {
        if (slot.range) NEVCheckFieldRange(field.FieldName(), value.AsInteger(), slot.range->lo, slot.range->hi);
        field.SetAsLargeInt(value.AsInteger());
    } else if (value.IsText()) {
        // A text longer than its field is refused, as the engine's cursor
        // refuses a value larger than the field's buffer; it is not cut.
        if (slot.text && ChangeOnDesktop(*slot.text, value.AsText()) == TextChange::TooLong)
            throw EDatabaseError(ENEVException(20056, "Buffer size exceeded").what(),
                                 platform::ErrorKind::OutOfRange);
        field.SetAsWideString(value.AsText());
    } else if (field.IsBlob()) {
        WriteBlob(*table_, field, value.AsBlob());
    } else {
        throw std::runtime_error("Field '" + field.FieldName() + "' cannot hold a byte string");
    }
}

std::unique_ptr<BlobValueReader> EngineTableCursor::OpenBlob(std::string_view name) {
    if (table_->IsEmpty() || table_->Eof())
        throw std::runtime_error("Table '" + table_->TableName() + "' has no current record");
    TNEVField& field = Field(name);
    if (field.IsBlob() && field.DataType() == ftBlob && !field.IsNull())
        if (std::unique_ptr<TNEVStream> pages = table_->OpenLargeBlobReader(field))
            return std::make_unique<EngineValueReader>(std::move(pages), field.FieldName());
    return RecordCursor::OpenBlob(name);
}

std::unique_ptr<BlobValueReader> EngineTableCursor::OpenLongText(std::string_view name) {
    if (table_->IsEmpty() || table_->Eof()) return nullptr;
    TNEVField& field = Field(name);
    // A memo's value is its text in the code page, one byte a character.
    if (field.DataType() == ftMemo && !field.IsNull())
        if (std::unique_ptr<TNEVStream> pages = table_->OpenLargeBlobReader(field))
            return std::make_unique<EngineValueReader>(std::move(pages), field.FieldName());
    return nullptr;
}

void EngineTableCursor::CopyBlob(std::string_view name, RecordCursor& source) {
    TNEVField& field = Field(name);
    const std::unique_ptr<BlobValueReader> value = source.OpenBlob(name);
    if (!value) {
        if (!field.IsNull()) field.Clear();
        return;
    }
    auto stream = table_->CreateBlobStream(field, bomWrite);
    if (blobPiece_.empty()) blobPiece_.resize(kCopyPieceSize);
    for (int64_t left = value->Size(); left > 0;) {
        const size_t n = value->Read(blobPiece_.data(), size_t(std::min<int64_t>(left, int64_t(blobPiece_.size()))));
        if (n == 0) break;
        if (stream->Write(blobPiece_.data(), int64_t(n)) != int64_t(n))
            throw std::runtime_error(texts::ValueNotWritten(field.FieldName()));
        left -= int64_t(n);
    }
}

// ---------------------------------------------------------------------------
// EngineDesktopStore

EngineDesktopStore::EngineDesktopStore(TNEVDatabaseDialogs* dialogs)
    : database_(std::make_unique<TNEVDatabase>()), dialogs_(dialogs) {
    database_->SetSessionName(kSessionName);
    database_->SetDatabaseName(UniqueDatabaseName());
    database_->Exclusive = false;
    database_->MultiUser = false;
    database_->MaxConnections = 1;
    database_->ReadOnly = false;
    database_->SetDialogs(dialogs);
    database_->SilentMode = dialogs == nullptr;
    batch_ = std::make_unique<EngineDesktopBatch>(*database_);
}

static_assert(EngineDesktopBatch::kCacheBytes == EngineDesktopBatch::kBatchBytes + TNEVPageManager::kMinCleanBytes);

void EngineDesktopBatch::BeforePost() {
    if (every_ <= 0 || database_.InTransaction()) return;
    database_.SetPageCacheBytes(batchBytes_ + (kCacheBytes - kBatchBytes));
    database_.StartTransaction();
}

void EngineDesktopBatch::AfterPost() {
    if (every_ <= 0) return;
    if (++pending_ >= every_ || database_.UncommittedBytes() > batchBytes_) Finish();
}

void EngineDesktopBatch::CommitWhenFull() {
    if (database_.UncommittedBytes() <= batchBytes_) return;
    Finish();
    BeforePost();
}

void EngineDesktopBatch::Finish() {
    pending_ = 0;
    // Without a flush: the job flushes the finished file once before it puts
    // it in place, and until then the file is only the job's partial result,
    // as after a per-record commit (which does not flush either).
    if (database_.Connected() && database_.InTransaction()) database_.Commit(false);
}

// Exceptions must not leave a destructor, so a failed last commit is lost here. A caller that
// needs to know about it calls Close itself.
EngineDesktopStore::~EngineDesktopStore() {
    try {
        Close();
    } catch (...) {
    }
}

void EngineDesktopStore::WriteEmptyFile(const std::string& path) { NEVCreateDesktopTemplate(path); }

void EngineDesktopStore::SetFileName(const std::string& path) {
    database_->SetDatabaseFileName(path);
}

void EngineDesktopStore::Open() {
    writing_ = true;
    database_->ReadOnly = false;
    database_->NoRequestAutoRepair = false;
    database_->Open();
}

void EngineDesktopStore::RepairSourceOrRefuse() {
    const std::string path = database_->DatabaseFileName();
    std::string password;
    platform::AppendSecret(password, database_->Password);
    struct Wipe {
        std::string& secret;
        ~Wipe() { platform::WipeSecret(secret); }
    } wipe{password};
    database_->Close();
    if (!dialogs_ || !dialogs_->AskRepair())
        throw EDatabaseError("\"" + platform::OneLine(path) + "\"" + texts::kSourceNeedsRepair,
                             platform::ErrorKind::Damaged);
    TNEVRepairLosses losses;
    const std::string log = NEVRepairDatabaseFile(path, password, losses, NEVDesktopSchemaTableDefinitions);
    if (!log.empty()) dialogs_->ShowRepairLog(log);
    database_->Open();
}

void EngineDesktopStore::OpenForReading() {
    writing_ = false;
    database_->ReadOnly = true;
    // A source is never repaired on the way in: the engine would rewrite it
    // in place (and an old-format file without asking).
    database_->NoRequestAutoRepair = true;
    database_->Open();
    if (database_->Handle() && database_->Handle()->RepairNeeded()) RepairSourceOrRefuse();
    LimitSourceCache();
}

void EngineDesktopStore::LimitSourceCache() {
    // A source is walked once, each index and table in order: a page is
    // read, its records used and not wanted again, so the cache sized for
    // the working set of a file being written (8 MiB) holds only pages that
    // are done with. kSourceCacheBytes holds the pages a walk is on (an
    // index path, a record page, a BLOB page), and the bytes saved stay
    // free for the destination's own cache.
    const TNEVLocalSession* handle = database_->Handle();
    TNEVTablesDatabaseData* data = handle ? handle->DatabaseData() : nullptr;
    if (!data || !data->PageManager() || data->PageSize() == 0) return;
    const uint64_t pages = std::max<uint64_t>(kSourceCacheMinPages, kSourceCacheBytes / data->PageSize());
    data->PageManager()->SetCacheCapacity(static_cast<int32_t>(pages));
}

bool EngineDesktopStore::Encrypted() const {
    const TNEVLocalSession* handle = database_->Handle();
    return handle && handle->DatabaseData() && handle->DatabaseData()->Encrypted();
}

void EngineDesktopStore::Close() {
    // Fast mode's open batch is committed first, also after a failed post:
    // the file then holds the same records as in the per-record mode. A
    // commit that fails still closes the store, and its error passes on.
    std::exception_ptr commitError;
    try {
        FinishBulkLoads();
    } catch (...) {
        commitError = std::current_exception();
    }
    try {
        batch_->Finish();
    } catch (...) {
        if (!commitError) commitError = std::current_exception();
    }
    database_->Close();
    cursors_.clear();
    tables_.clear();
    if (commitError) std::rethrow_exception(commitError);
}

TNEVDiskPageManager& EngineDesktopStore::DatabasePageManager() const {
    const TNEVLocalSession* handle = database_->Handle();
    TNEVTablesDatabaseData* data = handle ? handle->DatabaseData() : nullptr;
    if (!data || !data->PageManager()) throw std::logic_error("The desktop store is not open");
    return *data->PageManager();
}

void EngineDesktopStore::BeginBulkLoad(TNEVTable& table) {
    auto* cursor = dynamic_cast<TNEVLocalCursor*>(table.Handle());
    TNEVDiskTableData* data = cursor ? cursor->OpenTableData() : nullptr;
    if (!data || !data->IndexManager()) return;
    data->BeginBulkLoad(cursor->SessionID());
    if (!data->IndexManager()->BulkLoadUnderway()) return;
    DatabasePageManager().SetHoldRepairMarker(true);
    batch_->SetBulk(true);
    bulkTables_.push_back({data, cursor->SessionID()});
}

void EngineDesktopStore::FinishBulkLoads() {
    if (bulkTables_.empty()) return;
    std::vector<BulkTable> tables;
    tables.swap(bulkTables_);
    if (!database_->Connected()) return;
    batch_->BeforePost();
    for (const BulkTable& table : tables)
        table.TableData->FinishBulkLoad(table.SessionID, [this] { batch_->CommitWhenFull(); });
    // Every index is complete: the next commit (the batch's last, or one
    // with nothing else to write) tells the file is consistent again.
    DatabasePageManager().SetHoldRepairMarker(false);
    batch_->SetBulk(false);
    if (!database_->InTransaction()) database_->StartTransaction();
}

RecordCursor& EngineDesktopStore::OpenTable(std::string_view tableName, std::string_view indexName) {
    auto table = std::make_unique<TNEVTable>();
    table->DatabaseName = DatabaseName();
    table->SessionName = kSessionName;
    table->SetTableName(std::string(tableName));
    if (!indexName.empty()) table->SetIndexName(std::string(indexName));
    table->Open();
    if (writing_ && batch_->Fast()) BeginBulkLoad(*table);
    cursors_.push_back(std::make_unique<EngineTableCursor>(*table, batch_.get()));
    tables_.push_back(std::move(table));
    return *cursors_.back();
}

}  // namespace baselift
