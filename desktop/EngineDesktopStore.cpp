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
#include "engine/components/NEVLocalSession.h"
#include "engine/foundation/NEVTypes.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/TablesDatabaseData.h"
#include "job/JobTexts.h"
#include "platform/SecretMemory.h"
#include "platform/TerminalText.h"

namespace baselift {

namespace {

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

void WriteBlob(TNEVTable& table, TNEVField& field, const Bytes& bytes) {
    auto stream = table.CreateBlobStream(field, bomWrite);
    if (!bytes.empty() && stream->Write(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        throw std::runtime_error("Cannot write the value of field '" + field.FieldName() + "'");
}

// "basa_data", then "basa_data_2", "basa_data_3", ...: one name per store
// of the process.
std::string UniqueDatabaseName() {
    static std::atomic<int> stores{0};
    const int n = ++stores;
    return n == 1 ? std::string("basa_data") : "basa_data_" + std::to_string(n);
}

// The range of the integer field `name` stores, when it is narrower than
// the dataset's buffer for it (a BYTE field is a WORD to the dataset, a
// CARDINAL a LARGEINT), so that an error names the field's real range.
bool StoredIntegerRange(const TNEVTable& table, const std::string& name, int64_t& lo, int64_t& hi) {
    for (const TNEVAdvFieldDef& def : table.AdvFieldDefs) {
        if (def.Name != name) continue;
        switch (def.FieldType) {
            case aftShortint: lo = INT8_MIN, hi = INT8_MAX; return true;
            case aftByte: lo = 0, hi = UINT8_MAX; return true;
            case aftSmallint: lo = INT16_MIN, hi = INT16_MAX; return true;
            case aftWord: lo = 0, hi = UINT16_MAX; return true;
            case aftInteger: lo = INT32_MIN, hi = INT32_MAX; return true;
            case aftCardinal: lo = 0, hi = UINT32_MAX; return true;
            default: return false;
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// EngineTableCursor

FieldValue EngineTableCursor::GetValue(std::string_view name) {
    if (FTable->IsEmpty() || FTable->Eof())
        throw std::runtime_error("Table '" + FTable->TableName() + "' has no current record");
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

void EngineTableCursor::SetValue(std::string_view name, const FieldValue& value) {
    TNEVField& field = Field(name);
    try {
        SetFieldValue(field, value);
    } catch (const ENEVEngineError&) {
        throw;  // a failure of the cursor, with its own code
    } catch (const EDatabaseError& e) {
        // A value the field cannot take: say where it was going.
        const std::string record = FTable->State() == dsInsert
                                       ? "new record " + std::to_string(FTable->RecordCount() + 1)
                                       : "record " + std::to_string(FTable->RecNo());
        // The kind stays: an out-of-range value is a refused record, not a failing job.
        throw EDatabaseError("Table '" + FTable->TableName() + "', field '" + field.FieldName() + "', " + record +
                                 ": " + e.what(),
                             e.Kind(), e.OSError());
    }
}

void EngineTableCursor::SetFieldValue(TNEVField& field, const FieldValue& value) {
    if (value.IsNull()) {
        if (!field.IsNull()) field.Clear();
        return;
    }
    if (value.IsInteger()) {
        int64_t lo = 0, hi = 0;
        if (StoredIntegerRange(*FTable, field.FieldName(), lo, hi))
            NEVCheckFieldRange(field.FieldName(), value.AsInteger(), lo, hi);
        field.SetAsLargeInt(value.AsInteger());
    } else if (value.IsText()) {
        field.SetAsWideString(value.AsText());
    } else if (field.IsBlob()) {
        WriteBlob(*FTable, field, value.AsBlob());
    } else {
        throw std::runtime_error("Field '" + field.FieldName() + "' cannot hold a byte string");
    }
}

void EngineTableCursor::CopyBlob(std::string_view name, RecordCursor& source) {
    TNEVField& field = Field(name);
    const FieldValue value = source.GetValue(name);
    if (value.IsNull()) {
        if (!field.IsNull()) field.Clear();
        return;
    }
    if (value.IsBlob())
        WriteBlob(*FTable, field, value.AsBlob());
    else
        SetValue(name, value);
}

// ---------------------------------------------------------------------------
// EngineDesktopStore

EngineDesktopStore::EngineDesktopStore(TNEVDatabaseDialogs* dialogs)
    : NEV_basa(std::make_unique<TNEVDatabase>()), LDialogs(dialogs) {
    NEV_basa->SetSessionName(kSessionName);
    NEV_basa->SetDatabaseName(UniqueDatabaseName());
    NEV_basa->Exclusive = false;
    NEV_basa->MultiUser = false;
    NEV_basa->MaxConnections = 1;
    NEV_basa->ReadOnly = false;
    NEV_basa->SetDialogs(dialogs);
    NEV_basa->SilentMode = dialogs == nullptr;
    FBatch = std::make_unique<EngineDesktopBatch>(*NEV_basa);
}

static_assert(EngineDesktopBatch::kCacheBytes == EngineDesktopBatch::kBatchBytes + TNEVPageManager::kMinCleanBytes);

void EngineDesktopBatch::BeforePost() {
    if (FEvery <= 0 || LDatabase.InTransaction()) return;
    LDatabase.SetPageCacheBytes(kCacheBytes);
    LDatabase.StartTransaction();
}

void EngineDesktopBatch::AfterPost() {
    if (FEvery <= 0) return;
    if (++FPending >= FEvery || LDatabase.UncommittedBytes() > kBatchBytes) Finish();
}

void EngineDesktopBatch::Finish() {
    FPending = 0;
    // Without a flush: the job flushes the finished file once before it puts
    // it in place, and until then the file is only the job's partial result,
    // as after a per-record commit (which does not flush either).
    if (LDatabase.Connected() && LDatabase.InTransaction()) LDatabase.Commit(false);
}

EngineDesktopStore::~EngineDesktopStore() {
    try {
        Close();
    } catch (...) {
    }
}

void EngineDesktopStore::WriteEmptyFile(const std::string& path) { NEVCreateDesktopTemplate(path); }

void EngineDesktopStore::SetFileName(const std::string& path) {
    NEV_basa->SetDatabaseFileName(path);
}

void EngineDesktopStore::Open() {
    NEV_basa->ReadOnly = false;
    NEV_basa->NoRequestAutoRepair = false;
    NEV_basa->Open();
}

void EngineDesktopStore::RepairSourceOrRefuse() {
    const std::string path = NEV_basa->DatabaseFileName();
    std::string password;
    platform::AppendSecret(password, NEV_basa->Password);
    struct Wipe {
        std::string& secret;
        ~Wipe() { platform::WipeSecret(secret); }
    } wipe{password};
    NEV_basa->Close();
    if (!LDialogs || !LDialogs->AskRepair())
        throw EDatabaseError("\"" + platform::OneLine(path) + "\"" + texts::kSourceNeedsRepair,
                             platform::ErrorKind::Damaged);
    const std::string log = NEVRepairDatabaseFile(path, password);
    if (!log.empty()) LDialogs->ShowRepairLog(log);
    NEV_basa->Open();
}

void EngineDesktopStore::OpenForReading() {
    NEV_basa->ReadOnly = true;
    // A source is never repaired on the way in: the engine would rewrite it
    // in place (and an old-format file without asking).
    NEV_basa->NoRequestAutoRepair = true;
    NEV_basa->Open();
    if (NEV_basa->Handle() && NEV_basa->Handle()->RepairNeeded()) RepairSourceOrRefuse();
    LimitSourceCache();
}

void EngineDesktopStore::LimitSourceCache() {
    // A source is walked once, each index and table in order: a page is
    // read, its records used and not wanted again, so the cache sized for
    // the working set of a file being written (8 MiB) holds only pages that
    // are done with. kSourceCacheBytes holds the pages a walk is on (an
    // index path, a record page, a BLOB page), and the bytes saved stay
    // free for the destination's own cache.
    const TNEVLocalSession* handle = NEV_basa->Handle();
    TNEVTablesDatabaseData* data = handle ? handle->DatabaseData() : nullptr;
    if (!data || !data->PageManager() || data->PageSize() == 0) return;
    const uint64_t pages = std::max<uint64_t>(kSourceCacheMinPages, kSourceCacheBytes / data->PageSize());
    data->PageManager()->SetCacheCapacity(static_cast<int32_t>(pages));
}

bool EngineDesktopStore::Encrypted() const {
    const TNEVLocalSession* handle = NEV_basa->Handle();
    return handle && handle->DatabaseData() && handle->DatabaseData()->Encrypted();
}

void EngineDesktopStore::Close() {
    // Fast mode's open batch is committed first, also after a failed post:
    // the file then holds the same records as in the per-record mode. A
    // commit that fails still closes the store, and its error passes on.
    std::exception_ptr commitError;
    try {
        FBatch->Finish();
    } catch (...) {
        commitError = std::current_exception();
    }
    NEV_basa->Close();
    FCursors.clear();
    FTables.clear();
    if (commitError) std::rethrow_exception(commitError);
}

RecordCursor& EngineDesktopStore::OpenTable(std::string_view tableName, std::string_view indexName) {
    auto table = std::make_unique<TNEVTable>();
    table->DatabaseName = DatabaseName();
    table->SessionName = kSessionName;
    table->SetTableName(std::string(tableName));
    if (!indexName.empty()) table->SetIndexName(std::string(indexName));
    table->Open();
    FCursors.push_back(std::make_unique<EngineTableCursor>(*table, FBatch.get()));
    FTables.push_back(std::move(table));
    return *FCursors.back();
}

}  // namespace baselift
