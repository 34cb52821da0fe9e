/*
 * Puts a dataset with a current record, a state and typed field access on top of a table cursor.
 * Field getters take their bytes from the record ActiveBuffer picks for the current state; setters
 * reach the cursor through WriteBuffer or a BLOB stream. Moves read into FFetchBuffer and swap it
 * with FActiveBuffer on success, so a step that finds no record leaves the shown one alone. Open
 * comes first; Append or Edit then starts a change that Post stores and Cancel drops, and a move
 * settles a pending change beforehand. Failures the cursor keeps in FErrorCode become exceptions
 * in RaiseIfError.
 */
#include "engine/components/NEVDataSet.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/components/NEVBLOBStream.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVFieldRange.h"
#include "engine/components/NEVNames.h"
#include "engine/components/NEVSession.h"
#include "engine/foundation/NEVExcept.h"
#include "platform/AnsiCodePage.h"

// ---------------------------------------------------------------------------
// TNEVField

TNEVField::TNEVField(TNEVDataSet& dataSet, const TNEVDataSetFieldDef& def, int32_t fieldNo)
    : FDataSet(dataSet), FDef(def), FFieldNo(fieldNo) {}

// Decides which path a field takes: the types listed here go through BLOB streams, the others
// through the fixed-size scratch buffer. A BLOB type left out of the list would be read and
// written as plain record bytes.
bool TNEVField::IsBlob() const {
    switch (FDef.DataType) {
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
        case ftWideMemo:
            return true;
        default:
            return false;
    }
}

// A 4-byte integer gets max(4, 8) + 2 = 10 bytes and a 42-byte text gets 44. The setters rely on
// the two spare bytes when they cut text to size() - 2.
int32_t TNEVField::BufferSize() const {
    const TNEVCursor* cursor = FDataSet.Handle();
    const TNEVFieldDef* def = cursor ? cursor->VisibleFieldDef(FFieldNo) : nullptr;
    // Room for the widened forms (8 bytes) and a terminator beyond any text.
    return std::max<int32_t>(def ? def->MemoryDataSize() : 0, 8) + 2;
}

// Returns null both for a null value and when there is no record, so callers test one pointer. The
// result points into FScratch, which the next read of the same field overwrites.
const uint8_t* TNEVField::ReadBuffer() const {
    TNEVCursor* cursor = FDataSet.Handle();
    if (!cursor) NEVRaise(10050, "Nil pointer occured");
    const uint8_t* record = FDataSet.ActiveBuffer();
    if (!record) return nullptr;  // browsing an empty table
    // Zeroed before the cursor fills it, so bytes beyond the value are 0 and serve as the
    // terminator of a text that fills its field.
    FScratch.assign(size_t(BufferSize()), 0);
    return cursor->GetFieldData(FFieldNo, FScratch.data(), record) ? FScratch.data() : nullptr;
}

// The common end of the setters for values kept in the record. A null buffer makes the field null,
// which is how Clear uses it. The state check comes first because ActiveBuffer is null on a closed
// or empty dataset and is the shown record while browsing.
void TNEVField::WriteBuffer(const void* buffer) {
    FDataSet.CheckEditOrInsert(10007);
    TNEVCursor* cursor = FDataSet.Handle();
    cursor->SetFieldData(FFieldNo, buffer, FDataSet.ActiveBuffer());
    FDataSet.FieldChanged();
}

// A field with no record to read counts as null. Without a cursor a BLOB field is null too, while
// other fields raise.
bool TNEVField::IsNull() const {
    TNEVCursor* cursor = FDataSet.Handle();
    if (!cursor && !IsBlob()) NEVRaise(30700, "Nil pointer occured");
    const uint8_t* record = FDataSet.ActiveBuffer();
    // The null bit alone: no value is copied.
    return !cursor || !record || !cursor->GetFieldData(FFieldNo, nullptr, record);
}

namespace {
// Copies instead of casting the pointer, since a byte buffer promises neither the alignment nor
// the type of T.
template <typename T>
T Load(const uint8_t* b) {
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
}
}  // namespace

// Null and 0 look the same here; a caller that must tell them apart uses LargeIntOrNull.
int64_t TNEVField::AsLargeInt() const {
    if (IsBlob()) return 0;
    return LargeIntOrNull().value_or(0);
}

// An empty result means null or no record. Types without an integer form, such as text, date-time
// and non-null BLOBs, give 0 instead.
std::optional<int64_t> TNEVField::LargeIntOrNull() const {
    if (IsBlob()) return IsNull() ? std::nullopt : std::optional<int64_t>(0);
    const uint8_t* b = ReadBuffer();
    if (!b) return std::nullopt;
    switch (FDef.DataType) {
        case ftSmallint:
        case ftBoolean:
            // Booleans are 16-bit and SetAsLargeInt stores true as -1, so a field set from 1 reads
            // back as -1. Test for nonzero, not for 1.
            return Load<int16_t>(b);
        case ftWord:
            return Load<uint16_t>(b);
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
            return Load<int32_t>(b);
        case ftLargeint:
            return Load<int64_t>(b);
        case ftFloat:
        case ftCurrency:
            // Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives
            // -3.
            return std::llround(Load<double>(b));
        default:
            return 0;
    }
}

// Integer types take the detour through AsLargeInt, so a large 64-bit value may lose low digits: a
// double holds whole numbers exactly up to 2 to the power 53.
double TNEVField::AsFloat() const {
    if (IsBlob()) return 0;
    const uint8_t* b = ReadBuffer();
    if (!b) return 0;
    switch (FDef.DataType) {
        case ftFloat:
        case ftCurrency:
            return Load<double>(b);
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            return AsDateTime();
        default:
            return double(AsLargeInt());
    }
}

// Null gives an empty string, the same as an empty text. Numbers are formatted, BLOB bytes are
// decoded, and text in the record ends at its first zero.
std::u16string TNEVField::AsWideString() const {
    if (IsBlob()) {
        const std::vector<uint8_t> bytes = AsBytes();
        if (FDef.DataType == ftWideMemo) {
            // Whole characters only: 5 bytes give 2 characters and the odd last byte is dropped.
            std::u16string text(bytes.size() / 2, u'\0');
            std::memcpy(text.data(), bytes.data(), text.size() * 2);
            return text;
        }
        return platform::AnsiToUtf16(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    const uint8_t* b = ReadBuffer();
    if (!b) return {};
    switch (FDef.DataType) {
        case ftWideString: {
            // Up to the first 0 character; the scratch buffer ends in one.
            const size_t limit = FScratch.size() / 2;
            size_t n = 0;
            while (n < limit && (b[2 * n] | b[2 * n + 1]) != 0) ++n;
            // Characters are put together from two bytes, low byte first, so the buffer need not
            // be aligned for char16_t: 0x41 0x00 becomes 'A'.
            std::u16string text(n, u'\0');
            for (size_t i = 0; i < n; ++i) text[i] = char16_t(b[2 * i] | (b[2 * i + 1] << 8));
            return text;
        }
        case ftString:
        case ftFixedChar:
        case ftGuid:
            return platform::AnsiToUtf16(reinterpret_cast<const char*>(b));
        case ftFloat:
        case ftCurrency: {
            const std::string s = NEVFloatToText(Load<double>(b));
            return std::u16string(s.begin(), s.end());
        }
        default: {
            // AsLargeInt reads the field again and refills FScratch, so b must not be relied on
            // after this call.
            const std::string s = std::to_string(AsLargeInt());
            return std::u16string(s.begin(), s.end());
        }
    }
}

// Date, time and date-time values each have their own stored form and converter. A type with no
// date meaning gives its integer value as a double, and null gives 0.
double TNEVField::AsDateTime() const {
    const uint8_t* b = ReadBuffer();
    if (!b) return 0;
    switch (FDef.DataType) {
        case ftDate:
            return NEVDateToDateTime(Load<int32_t>(b));
        case ftTime:
            return NEVTimeToDateTime(Load<int32_t>(b));
        case ftDateTime:
        case ftTimeStamp:
            return NEVDateTimeToDateTime(Load<TNEVDateTime>(b));
        case ftFloat:
            return Load<double>(b);
        default:
            return double(AsLargeInt());
    }
}

// For a field in the record this is its memory form, not text: an integer yields its raw bytes. A
// BLOB yields its content. Null gives an empty vector in both cases.
std::vector<uint8_t> TNEVField::AsBytes() const {
    std::vector<uint8_t> bytes;
    if (!IsBlob()) {
        const uint8_t* b = ReadBuffer();
        if (!b) return bytes;
        const TNEVFieldDef* def = FDataSet.Handle()->VisibleFieldDef(FFieldNo);
        bytes.assign(b, b + def->MemoryDataSize());  // the scratch buffer is at least this long
        return bytes;
    }
    if (IsNull()) return bytes;
    // The direct read is tried first. It declines during an insert or edit, and the stream below
    // then delivers the pending value.
    if (FDataSet.ReadWholeBlob(*this, bytes)) return bytes;
    auto stream = FDataSet.CreateBlobStream(const_cast<TNEVField&>(*this), bomRead);
    const int64_t size = stream->GetSize();
    bytes.resize(size_t(size));
    int64_t done = 0;
    // A read may return less than asked, so the loop goes on until size bytes have come or the
    // stream gives no more. The resize after it cuts the vector to what was really read.
    while (done < size) {
        const int64_t n = stream->Read(bytes.data() + done, size - done);
        if (n <= 0) break;
        done += n;
    }
    bytes.resize(size_t(done));
    return bytes;
}

void TNEVField::SetAsLargeInt(int64_t value) {
    // Every type written here is at most 8 bytes wide, and the cursor copies
    // only the field's own bytes: a buffer on the stack serves every record
    // (this runs for each integer of each record a conversion stores).
    std::array<uint8_t, 16> b{};
    auto store = [&](auto v) {
        static_assert(sizeof v <= sizeof b);
        std::memcpy(b.data(), &v, sizeof v);
    };
    switch (FDef.DataType) {
        case ftSmallint:
            // Checked before the cast, which would otherwise change the value without notice:
            // 40000 cast to int16_t becomes -25536.
            NEVCheckFieldRange(FDef.Name, value, INT16_MIN, INT16_MAX);
            store(int16_t(value));
            break;
        case ftWord:
            NEVCheckFieldRange(FDef.Name, value, 0, UINT16_MAX);
            store(uint16_t(value));
            break;
        case ftBoolean:
            store(int16_t(value ? -1 : 0));
            break;
        case ftInteger:
        case ftAutoInc:
            NEVCheckFieldRange(FDef.Name, value, INT32_MIN, INT32_MAX);
            store(int32_t(value));
            break;
        case ftLargeint:
            store(value);
            break;
        case ftFloat:
        case ftCurrency:
            store(double(value));
            break;
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftWideMemo: {
            const std::string s = std::to_string(value);
            // SetAsWideString does the storing, so this branch returns instead of reaching
            // WriteBuffer. The two methods cannot call each other endlessly: the types sent there
            // are handled there as text or BLOB and do not come back.
            SetAsWideString(std::u16string(s.begin(), s.end()));
            return;
        }
        default:
            throw EDatabaseError("Field '" + FDef.Name + "' cannot be set from an integer");
    }
    WriteBuffer(b.data());
}

// Float fields keep the value as it is and date fields convert it. Other types accept whole
// numbers only: 3.0 is passed on as 3, while 3.5 raises.
void TNEVField::SetAsFloat(double value) {
    switch (FDef.DataType) {
        case ftFloat:
        case ftCurrency: {
            std::vector<uint8_t> b(size_t(BufferSize()), 0);
            std::memcpy(b.data(), &value, sizeof value);
            WriteBuffer(b.data());
            return;
        }
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            SetAsDateTime(value);
            return;
        default:
            // NaN fails the first test because it differs from itself. Infinity equals its own
            // rounding, so it needs the second test.
            if (std::nearbyint(value) != value || !std::isfinite(value))
                throw EDatabaseError("Field '" + FDef.Name + "' cannot hold the value " +
                                     NEVFloatToText(value));
            SetAsLargeInt(int64_t(value));
    }
}

// Text fields cut what does not fit, whereas number fields raise on text that is not a whole
// number. An empty string makes BLOB and number fields null, but is stored as an empty text in
// string fields.
void TNEVField::SetAsWideString(const std::u16string& value) {
    if (IsBlob()) {
        FDataSet.CheckEditOrInsert(10007);
        if (value.empty()) {
            Clear();
            return;
        }
        auto stream = FDataSet.CreateBlobStream(*this, bomWrite);
        if (FDef.DataType == ftWideMemo) {
            stream->Write(value.data(), int64_t(value.size() * 2));
        } else {
            const std::string ansi = platform::Utf16ToAnsi(value);
            stream->Write(ansi.data(), int64_t(ansi.size()));
        }
        stream.reset();
        return;
    }
    std::vector<uint8_t> b(size_t(BufferSize()), 0);
    switch (FDef.DataType) {
        case ftWideString: {
            // The field holds Size characters; a longer text keeps its first
            // Size characters (a surrogate pair is not split).
            // Never past the field's own buffer, whatever size the field
            // reports (a GUID field stored without a size holds no text).
            size_t n = std::min({value.size(), size_t(FDef.Size), (b.size() - 2) / 2});
            // Steps back when the last kept character is the first half of a pair. With Size 3,
            // two letters and a pair make 4 units; n starts at 3, value[2] is the high half, so n
            // becomes 2.
            if (n < value.size() && n > 0 && value[n - 1] >= 0xD800 && value[n - 1] <= 0xDBFF) --n;
            std::memcpy(b.data(), value.data(), n * 2);
            break;
        }
        case ftString:
        case ftFixedChar:
        case ftGuid: {
            std::string ansi = platform::Utf16ToAnsi(value);
            // Size limits bytes after conversion, not characters. In a multi-byte code page fewer
            // characters may fit, and the cut can fall inside one.
            if (ansi.size() > size_t(FDef.Size)) ansi.resize(size_t(FDef.Size));
            if (ansi.size() > b.size() - 2) ansi.resize(b.size() - 2);  // the field's own buffer, its terminator kept
            std::memcpy(b.data(), ansi.data(), ansi.size());
            break;
        }
        default: {
            if (value.empty()) {
                Clear();
                return;
            }
            std::string digits(value.begin(), value.end());
            size_t used = 0;
            int64_t v = 0;
            try {
                v = std::stoll(digits, &used);
            } catch (...) {
                used = 0;
            }
            // stoll stops at the first character it cannot use, so the whole text must have been
            // consumed: "12a" uses 2 of 3 characters and raises. Text that is no number or exceeds
            // 64 bits threw above and arrives here with used at 0.
            if (used != digits.size() || digits.empty())
                throw EDatabaseError("'" + platform::Utf16ToUtf8(value) +
                                         "' is not a valid integer value for field '" + FDef.Name + "'",
                                     platform::ErrorKind::OutOfRange);
            SetAsLargeInt(v);
            return;
        }
    }
    WriteBuffer(b.data());
}

// Types without a date form go on to SetAsFloat, which sends back only the four date types handled
// here, so the two do not loop.
void TNEVField::SetAsDateTime(double value) {
    std::vector<uint8_t> b(size_t(BufferSize()), 0);
    switch (FDef.DataType) {
        case ftDate: {
            const int32_t v = DateTimeToNEVDate(value);
            std::memcpy(b.data(), &v, sizeof v);
            break;
        }
        case ftTime: {
            const int32_t v = DateTimeToNEVTime(value);
            std::memcpy(b.data(), &v, sizeof v);
            break;
        }
        case ftDateTime:
        case ftTimeStamp: {
            const TNEVDateTime v = DateTimeToNEVDateTime(value);
            std::memcpy(b.data(), &v, sizeof v);
            break;
        }
        default:
            SetAsFloat(value);
            return;
    }
    WriteBuffer(b.data());
}

// Makes the field null. For a BLOB both its stream content and its null state in the record have
// to change, hence the extra steps.
void TNEVField::Clear() {
    FDataSet.CheckEditOrInsert(10007);
    if (IsBlob()) {
        // A cleared BLOB is an empty write stream: the field becomes null.
        auto stream = FDataSet.CreateBlobStream(*this, bomWrite);
        stream.reset();
        // Comes after the write stream is gone, so that setting the field to null is the last
        // change made to the record.
        FDataSet.Handle()->SetFieldData(FFieldNo, nullptr, FDataSet.ActiveBuffer());
        FDataSet.FieldChanged();
        return;
    }
    WriteBuffer(nullptr);
}

// ---------------------------------------------------------------------------
// TNEVDataSet

TNEVDataSet::TNEVDataSet() = default;

// A destructor must not let an exception out, as that would end the program. A caller who needs to
// know about a failed close calls Close first.
TNEVDataSet::~TNEVDataSet() {
    try {
        Close();
    } catch (...) {
    }
}

// Does nothing when a database is already attached. CloseDatabase is the counterpart that detaches
// the dataset and hands the database back to its session.
void TNEVDataSet::OpenDatabase() {
    if (FDatabase) return;
    if (DatabaseName.empty()) throw EDatabaseError("DatabaseName property is blank");
    TNEVSession& session = Sessions().GetSessionByName(SessionName);
    TNEVDatabase& db = session.OpenDatabase(DatabaseName);
    db.AttachDataSet(*this);
    FDatabase = &db;
}

void TNEVDataSet::CloseDatabase() {
    if (!FDatabase) return;
    TNEVDatabase* db = FDatabase;
    // Cleared before detaching, so a call that comes back here during the detach finds nothing
    // left to do.
    FDatabase = nullptr;
    db->DetachDataSet(*this);
    if (TNEVSession* session = db->Session()) session->CloseDatabase(*db);
}

// The field definitions are initialized before the order is selected and the fields are built, and
// the buffers exist before the first fetch. A failure at any point undoes all of it and raises the
// original exception again, leaving the dataset closed.
void TNEVDataSet::Open() {
    if (Active()) return;
    OpenDatabase();
    try {
        FHandle = CreateHandle();
        if (!FHandle) NEVRaise(20001, "Error creating table handle");
        FHandle->InternalInitFieldDefs();
        SelectOrder();
        BuildFields();
        FHandle->Dataset = this;
        FActiveBuffer = FHandle->AllocateRecordBuffer();
        FFetchBuffer = FHandle->AllocateRecordBuffer();
        FSavedBuffer = FHandle->AllocateRecordBuffer();
        FEditRecordBuffer = FHandle->AllocateRecordBuffer();
        FFilterBuffer = FHandle->AllocateRecordBuffer();
        FState = dsBrowse;
        // The filter is set before First, so the first record shown already passes it.
        ApplyFilterCallback();
        First();
    } catch (...) {
        FState = dsInactive;
        // Must precede the reset of FHandle, because the record buffers are given back through the
        // handle.
        FreeBuffers();
        if (FHandle) {
            try {
                FHandle->CloseTable();
            } catch (...) {
            }
        }
        FHandle.reset();
        FFields.clear();
        FFieldDefs.clear();
        CloseDatabase();
        throw;
    }
}

// Rebuilds the field list from the cursor's visible fields. A field's number is its index in that
// order, and the same number is used for the cursor calls.
void TNEVDataSet::BuildFields() {
    FFieldDefs.clear();
    FFields.clear();
    TNEVCursor& cursor = *FHandle;
    for (int32_t i = 0; i < cursor.VisibleFieldCount(); ++i) {
        const TNEVFieldDef& f = *cursor.VisibleFieldDef(i);
        TNEVDataSetFieldDef def;
        def.Name = f.Name();
        // From here on the dataset works with this general type, which the switches in TNEVField
        // choose by.
        def.DataType = AdvancedFieldTypeToFieldType(f.AdvancedFieldType());
        if (f.AdvancedFieldType() == aftGuid)
            def.Size = 38;
        else if (IsSizedType(f.AdvancedFieldType()))
            def.Size = f.FieldSize();
        // A field a not-null constraint covers is required, unless autoincremented.
        if (cursor.FConstraintDefs && !f.IsAutoinc()) {
            // Constraints refer to the stored field, so the visible one is traced back to it
            // before comparing. A match on either the object ID or the name is enough.
            const TNEVFieldDef& stored = cursor.StoredFieldDefOf(f);
            for (int32_t c = 0; c < cursor.FConstraintDefs->GetCount(); ++c) {
                const auto* nn = dynamic_cast<const TNEVConstraintDefNotNull*>(
                    &cursor.FConstraintDefs->GetConstraintDef(c));
                if (nn && nn->ConstraintType() == ctNotNull &&
                    (nn->FColumnObjectID == stored.ObjectID() || NEVSameName(nn->FColumnName, stored.Name())))
                    def.Required = true;
            }
        }
        FFieldDefs.push_back(def);
    }
    // A separate loop because FFieldDefs must have stopped growing: push_back can move the
    // elements, and the constructor is given references to them.
    for (size_t i = 0; i < FFieldDefs.size(); ++i)
        FFields.push_back(std::make_unique<TNEVField>(*this, FFieldDefs[i], int32_t(i)));
}

// Creates a key buffer on first use and returns the same one afterwards, with whatever the caller
// has put into it. FreeBuffers releases them at close.
uint8_t* TNEVDataSet::KeyBuffer(TKeyIndex index) {
    if (!FHandle) NEVRaise(10062, "Nil pointer occured");
    uint8_t*& b = FKeyBuffers[index];
    if (!b) {
        b = FHandle->AllocateKeyRecordBuffer();
        FHandle->InternalInitKeyBuffer(b);
    }
    return b;
}

// Rereads the record at the cursor's position. On failure the shown record and the Eof, Bof and
// empty flags stay as they were.
bool TNEVDataSet::FetchCurrent() {
    if (!Fetch(grmCurrent)) return false;
    FEmpty = false;
    FEof = FBof = false;
    return true;
}

// On return no insert or edit is pending. It raises if the dataset is closed, or passes on the
// exception of a post that failed.
void TNEVDataSet::CheckBrowseMode() {
    CheckBrowseOrEditState();
    SettlePending();
}

// Safe to repeat, since pointers are set to null as they are released. Call it while FHandle still
// exists; without a handle the memory is released directly.
void TNEVDataSet::FreeBuffers() {
    for (uint8_t*& key : FKeyBuffers) {
        TNEVMemPtr owned(key);
        key = nullptr;
    }
    for (uint8_t** b : {&FActiveBuffer, &FFetchBuffer, &FSavedBuffer, &FEditRecordBuffer, &FFilterBuffer}) {
        if (!*b) continue;
        if (FHandle) {
            try {
                FHandle->FreeRecordBuffer(*b);
            } catch (...) {
                // The handle failed to free the buffer, so the owning pointer releases it and the
                // remaining buffers still get their turn.
                TNEVMemPtr owned(*b);
            }
        } else {
            TNEVMemPtr owned(*b);
        }
        *b = nullptr;
    }
}

// A pending insert or edit is dropped here, not posted as it may be when moving to another record.
// Call Post first to keep it. Errors from the cancel do not stop the close.
void TNEVDataSet::Close() {
    if (!Active()) return;
    if (FState == dsInsert || FState == dsEdit) {
        try {
            FHandle->FCurrentRecordBuffer = FActiveBuffer;
            FHandle->InternalCancel(FState == dsInsert);
        } catch (...) {
        }
    }
    // Set before the teardown, so ActiveBuffer returns null from here on instead of a buffer about
    // to be freed.
    FState = dsInactive;
    try {
        FHandle->ClearBLOBStreams(false);
    } catch (...) {
    }
    FHandle->FCurrentRecordBuffer = nullptr;
    FHandle->FEditRecordBuffer = nullptr;
    FreeBuffers();
    try {
        // A failure here is still reported, but only after the handle, fields and database have
        // been let go, so the dataset ends up closed either way.
        FHandle->CloseTable();
    } catch (...) {
        FHandle.reset();
        FFields.clear();
        FFieldDefs.clear();
        CloseDatabase();
        throw;
    }
    FHandle.reset();
    FFields.clear();
    FFieldDefs.clear();
    FEof = FBof = FEmpty = true;
    CloseDatabase();
}

// The one place that decides which record the fields work on. During a filter callback it is the
// candidate record. An insert or edit ignores FEmpty, so the first record of an empty table can be
// filled in. Null means there is no record, and callers must test for it.
uint8_t* TNEVDataSet::ActiveBuffer() const {
    switch (FState) {
        case dsFilter:
            return FFilterBuffer;
        case dsInsert:
        case dsEdit:
            return FActiveBuffer;
        case dsBrowse:
            return FEmpty ? nullptr : FActiveBuffer;
        default:
            return nullptr;
    }
}

void TNEVDataSet::CheckBrowseOrEditState() const {
    if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

// The code is the caller's own error number, which keeps the raised errors apart although they
// share one text.
void TNEVDataSet::CheckEditOrInsert(int32_t code) const {
    if (FState != dsInsert && FState != dsEdit) NEVRaise(code, "Dataset not in edit or insert mode");
}

// Call right after a cursor change operation. It turns a nonzero TNEVCursorOutcome into an
// exception with the message and cause the cursor kept.
void TNEVDataSet::RaiseIfError() {
    if (FHandle->FErrorCode != 0)
        throw ENEVEngineError(FHandle->FErrorCode, FHandle->FErrorMessage, FHandle->FErrorCause);
}

// The cursor reads into the spare buffer, and the swap happens only for grrOK. At an end of the
// table it returns false and the active record stays visible; a read error raises.
bool TNEVDataSet::Fetch(TNEVGetRecordMode mode) {
    if (!FHandle) NEVRaise(10041, "Nil pointer occured");
    FHandle->FCurrentRecordBuffer = FFetchBuffer;
    const TNEVGetRecordResult r = FHandle->GetRecordBuffer(mode);
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
    if (r == grrError) NEVRaise(10026, "Cannot retrieve record");
    if (r != grrOK) return false;
    // The record's ID is stored in its buffer, so that later steps, edits and deletes can find it
    // again even after the cursor has moved elsewhere.
    FHandle->SetBookmark(FFetchBuffer, FHandle->FCurrentRecordID, kNEVBookmarkRead);
    std::swap(FActiveBuffer, FFetchBuffer);
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
    return true;
}

void TNEVDataSet::StandOnActiveRecord() {
    // A walk that stopped at an end left the cursor there; the next step
    // starts from the record the dataset shows.
    FHandle->FCurrentRecordID = FHandle->BookmarkRecordID(FActiveBuffer);
    FHandle->SetPosition(false, false);
    // Its values too: a record deleted meanwhile is passed by its key.
    std::memcpy(FFetchBuffer, FActiveBuffer, size_t(FHandle->FBookmarkOffset));
}

// A modified record is posted and an untouched one cancelled. If the post raises, the calling move
// does not take place and the change stays pending.
void TNEVDataSet::SettlePending() {
    if (FState != dsInsert && FState != dsEdit) return;
    if (FModified)
        Post();
    else
        Cancel();
}

void TNEVDataSet::First() {
    if (!FHandle) NEVRaise(10044, "Nil pointer occured");
    SettlePending();
    // Positions ahead of the first record, so the record is fetched with grmNext, not grmCurrent.
    FHandle->InternalFirst();
    FEmpty = !Fetch(grmNext);
    FEof = FEmpty;
    // Bof is true while standing on the first record, unlike Eof, which Last leaves false on the
    // last one.
    FBof = true;
}

// With records 1 and 2 and the dataset on 2, Next finds nothing: Eof turns true and record 2
// remains active. A further call returns at once.
void TNEVDataSet::Next() {
    if (!FHandle) NEVRaise(10045, "Nil pointer occured");
    SettlePending();
    if (FEof) return;
    if (FEmpty) {
        FEof = true;
        return;
    }
    StandOnActiveRecord();
    if (Fetch(grmNext))
        FBof = false;
    else
        FEof = true;
}

// The mirror of Next: a step before the first record sets Bof and leaves that record active.
void TNEVDataSet::Prior() {
    if (!FHandle) NEVRaise(10046, "Nil pointer occured");
    SettlePending();
    if (FBof) return;
    if (FEmpty) {
        FBof = true;
        return;
    }
    StandOnActiveRecord();
    if (Fetch(grmPrior))
        FEof = false;
    else
        FBof = true;
}

void TNEVDataSet::Last() {
    if (!FHandle) NEVRaise(10047, "Nil pointer occured");
    SettlePending();
    FHandle->InternalLast();
    FEmpty = !Fetch(grmPrior);
    // On the last record: Eof turns true only with a step past it.
    FBof = FEmpty;
    FEof = FEmpty;
}

// Returns -1 when closed, when empty and for a record being inserted, which has no number yet.
int64_t TNEVDataSet::RecNo() {
    if (!FHandle || FEmpty) return -1;
    if (FState == dsInsert) return -1;
    const TNEVCursorPosition saved = FHandle->SavePosition();
    FHandle->FCurrentRecordID = FHandle->BookmarkRecordID(FActiveBuffer);
    // Both end marks are cleared so that the number is worked out for the record ID just set. A
    // walk that ran past an end may have left one of them on. RestorePosition brings them back.
    FHandle->FFirstPosition = false;
    FHandle->FLastPosition = false;
    int64_t n = -1;
    try {
        n = FHandle->GetRecNo();
    } catch (...) {
        FHandle->RestorePosition(saved);
        throw;
    }
    FHandle->RestorePosition(saved);
    return n;
}

void TNEVDataSet::SetRecNo(int64_t value) {
    if (!FHandle) NEVRaise(10049, "Nil pointer occured");
    SettlePending();
    FHandle->SetRecNo(value);
    // If no record can be fetched there, the dataset goes on showing the previous one with its
    // flags unchanged.
    if (Fetch(grmCurrent)) {
        FEmpty = false;
        FEof = FBof = false;
    }
}

int64_t TNEVDataSet::RecordCount() {
    if (!Active()) return 0;
    if (!FHandle) NEVRaise(10056, "Nil pointer occured");
    return FHandle->GetRecordCount();
}

void TNEVDataSet::Append() {
    CheckBrowseOrEditState();
    if (ReadOnly || FHandle->FReadOnly) throw EDatabaseError("Cannot modify a read-only dataset");
    SettlePending();
    // Saved before the buffer is initialized for the new record, as Cancel copies it back to show
    // the previous record again.
    std::memcpy(FSavedBuffer, FActiveBuffer, size_t(FHandle->FRecordBufferSize));
    FHandle->InternalInitRecord(FActiveBuffer, true);
    // The buffer still carries the bookmark of the record shown before. The new one is not stored
    // yet, so it gets -1 in place of that ID.
    FHandle->SetBookmark(FActiveBuffer, TNEVPageItemID{-1, 0}, kNEVBookmarkRead);
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
    FHandle->InternalInsert();
    FState = dsInsert;
    FModified = false;
}

void TNEVDataSet::Edit() {
    CheckBrowseOrEditState();
    // A second Edit must stop here, or the copy below would replace the original values with
    // changed ones and Cancel could no longer restore them.
    if (FState == dsEdit || FState == dsInsert) return;
    if (ReadOnly || FHandle->FReadOnly) throw EDatabaseError("Cannot modify a read-only dataset");
    if (FEmpty) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    std::memcpy(FEditRecordBuffer, FActiveBuffer, size_t(FHandle->FRecordBufferSize));
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
    FHandle->FEditRecordBuffer = FEditRecordBuffer;
    FHandle->FCurrentRecordID = FHandle->BookmarkRecordID(FActiveBuffer);
    FHandle->InternalEdit();
    // When the cursor refuses, for instance with coRecordLocked, this raises before the state
    // changes and the dataset stays in browse.
    RaiseIfError();
    FState = dsEdit;
    FModified = false;
}

// Stores the pending insert or edit. When a required field is null or the cursor reports a
// failure, the state is left as it was, so the user can correct the record and post again or
// cancel.
void TNEVDataSet::Post() {
    if (!Active()) NEVRaise(10029, "Dataset is not opened");
    if (!FHandle) NEVRaise(10048, "Nil pointer occured");
    if (FState != dsInsert && FState != dsEdit) NEVRaise(10030, "Dataset is not in insert or edit mode");
    if (ReadOnly || FHandle->FReadOnly) NEVRaise(10032, "Dataset is in read only mode");
    for (const auto& field : FFields)
        if (field->Required() && field->IsNull())
            throw EDatabaseError("Field '" + field->FieldName() + "' must have a value");
    const bool toInsert = FState == dsInsert;
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
    // An edit hands over the values from before the change; an insert has none and passes null.
    FHandle->FEditRecordBuffer = toInsert ? nullptr : FEditRecordBuffer;
    FHandle->InternalPost(toInsert);
    RaiseIfError();
    FHandle->FEditRecordBuffer = nullptr;
    FState = dsBrowse;
    FModified = false;
    // Matters for the first record of an empty table: with FEmpty still true, ActiveBuffer would
    // return null after the insert.
    FEmpty = false;
    FEof = FBof = false;
}

void TNEVDataSet::Cancel() {
    if (FState != dsInsert && FState != dsEdit) return;
    const bool toInsert = FState == dsInsert;
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
    FHandle->InternalCancel(toInsert);
    FHandle->FEditRecordBuffer = nullptr;
    FState = dsBrowse;
    FModified = false;
    // An insert returns to the record shown before Append, an edit to the original values of the
    // same record.
    std::memcpy(FActiveBuffer, toInsert ? FSavedBuffer : FEditRecordBuffer,
                size_t(FHandle->FRecordBufferSize));
    // Raised last, so the dataset is back in browse with the old record even when the cursor
    // reports a failure.
    RaiseIfError();
}

void TNEVDataSet::Delete() {
    CheckBrowseOrEditState();
    // A record being inserted is not in the table yet, so deleting it means dropping the insert.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (ReadOnly || FHandle->FReadOnly) throw EDatabaseError("Cannot modify a read-only dataset");
    if (FEmpty) throw EDatabaseError("Cannot perform this operation on an empty dataset");
    FState = dsBrowse;
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
    FHandle->FCurrentRecordID = FHandle->BookmarkRecordID(FActiveBuffer);
    FHandle->InternalDelete();
    RaiseIfError();
    // The table data moved the cursor to the record that follows (or precedes).
    if (FHandle->FFirstPosition || FHandle->FLastPosition || !Fetch(grmCurrent)) First();
}

// Returns null for an unknown name, whereas FieldByName raises. The first match wins.
TNEVField* TNEVDataSet::FindField(const std::string& name) const {
    for (const auto& f : FFields)
        if (NEVSameName(f->FieldName(), name)) return f.get();
    return nullptr;
}

TNEVField& TNEVDataSet::FieldByName(const std::string& name) const {
    TNEVField* f = FindField(name);
    if (!f) throw EDatabaseError("Field '" + name + "' not found");
    return *f;
}

void TNEVDataSet::GetFieldValue(TNEVVariant& value, int32_t fieldNo, bool directAccess) {
    if (!FHandle) NEVRaise(10051, "Nil pointer occured");
    uint8_t* record = ActiveBuffer();
    if (!record) {
        value.Clear();
        return;
    }
    // The cursor reads from its current buffer, so it is pointed at the record for this state,
    // which is the filter buffer during a filter callback, and then back at the active one.
    FHandle->FCurrentRecordBuffer = record;
    FHandle->GetFieldValue(value, fieldNo, directAccess);
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
}

void TNEVDataSet::SetFieldValue(const TNEVVariant& value, int32_t fieldNo, bool directAccess) {
    CheckEditOrInsert(10007);
    FHandle->SetFieldValue(value, fieldNo, FActiveBuffer, directAccess);
    FieldChanged();
}

std::unique_ptr<TNEVBLOBStream> TNEVDataSet::CreateBlobStream(TNEVField& field, TNEVBLOBOpenMode mode) {
    // A read stream is allowed on a read-only dataset; other modes raise before a stream is
    // created.
    if (mode != bomRead && (ReadOnly || (FHandle && FHandle->FReadOnly)))
        NEVRaise(10107, "Dataset is in read only mode");
    return std::make_unique<TNEVBLOBStream>(field, *this, mode);
}

bool TNEVDataSet::ReadWholeBlob(const TNEVField& field, std::vector<uint8_t>& value) {
    // Only in browse state: an inserted or edited value lives in the
    // cursor's cache entries, which only a stream reads.
    if (FState != dsBrowse || !FHandle) return false;
    bool read = false;
    // If there is no active record the work does not run and read stays false, which tells AsBytes
    // to use a stream.
    OnActiveRecord([&] { read = FHandle->ReadWholeBlob(field.FieldNo(), value); });
    return read;
}

// Returns false without running the work when there is no record. The position is restored on an
// exception too, otherwise a failed read would leave the cursor away from where it was.
bool TNEVDataSet::OnActiveRecord(const std::function<void()>& work) {
    uint8_t* record = ActiveBuffer();
    if (!record) return false;
    // The cursor stands on the record the dataset shows while it reads, as
    // for a stream, and where it stood afterwards.
    const TNEVCursorPosition saved = FHandle->SavePosition();
    FHandle->FCurrentRecordBuffer = record;
    FHandle->FCurrentRecordID = FHandle->BookmarkRecordID(record);
    try {
        work();
    } catch (...) {
        FHandle->RestorePosition(saved);
        FHandle->FCurrentRecordBuffer = FActiveBuffer;
        throw;
    }
    FHandle->RestorePosition(saved);
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
    return true;
}

// Returns null outside browse state and when no record is active, so the caller needs another way
// to read in those cases.
std::unique_ptr<TNEVStream> TNEVDataSet::OpenLargeBlobReader(const TNEVField& field) {
    if (FState != dsBrowse || !FHandle) return nullptr;
    // The reader holds what it needs of the record (its pages), so the
    // cursor goes back to where it stood at once.
    std::unique_ptr<TNEVStream> reader;
    OnActiveRecord([&] { reader = FHandle->OpenLargeBlobReader(field.FieldNo()); });
    return reader;
}

// Closes the field's BLOB in the record now in use. The cursor's position is left alone, and
// without a cursor or a record nothing happens.
void TNEVDataSet::CloseBlob(TNEVField& field) {
    if (!FHandle) return;
    uint8_t* record = ActiveBuffer();
    if (!record) return;
    FHandle->FCurrentRecordBuffer = record;
    FHandle->InternalCloseBLOB(field.FieldNo());
    FHandle->FCurrentRecordBuffer = FActiveBuffer;
}

// While the dataset is closed only the flag is kept, and Open applies it. While open, the dataset
// goes to the first record that passes, since the current one may no longer do so.
void TNEVDataSet::SetFiltered(bool value) {
    FFiltered = value;
    if (Active()) {
        ApplyFilterCallback();
        First();
    }
}

// The filter text and the callback are independent; with both set, both are handed to the cursor.
void TNEVDataSet::ApplyFilterCallback() {
    if (!FHandle) return;
    if (FFiltered && !Filter.empty()) FHandle->ActivateFilters(Filter, false, false);
    if (FFiltered && OnFilterRecord) {
        FHandle->SetFilterRecord([this](const uint8_t* recordBuffer) {
            const TDataSetState saved = FState;
            // Copies the record up to the bookmark. A buffer of its own keeps the active record
            // intact while candidates are tested.
            std::memcpy(FFilterBuffer, recordBuffer, size_t(FHandle->FBookmarkOffset));
            // In this state ActiveBuffer returns the candidate, so OnFilterRecord reads it through
            // the usual fields. Setting a field raises, as the dataset is not in edit or insert.
            FState = dsFilter;
            bool accept = false;
            try {
                accept = OnFilterRecord(*this);
            } catch (...) {
                // Without this an exception in the callback would leave the dataset in dsFilter,
                // showing the filter buffer as its record.
                FState = saved;
                throw;
            }
            FState = saved;
            return accept;
        });
    } else {
        // Removes a callback set earlier, so that switching the filter off stops the calls.
        FHandle->SetFilterRecord({});
    }
}
