#pragma once
// TNEVDataSet: the engine's dataset component. It adapts an engine cursor
// to a small dataset model of its own: the states inactive, browse, edit
// and insert (and filter while the record-filter callback runs), a current
// record, First/Next/Prior/Last/Eof, Append/Edit/Post/Cancel, field objects
// read and written by name (case-insensitive) and BLOB fields through
// streams.
//
// Record buffers are allocated, initialised and freed by the cursor; the
// dataset looks only at the 7-byte bookmark. It keeps two: the active
// buffer (the current record, or the new / edited one) and a fetch buffer
// that a walk reads into, so that a walk past either end leaves the current
// record as it was.
//
// A failed change raises ENEVEngineError with the cursor's outcome code;
// the dataset then stays in insert or edit state with the values still set.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/NEVCursor.h"
#include "engine/foundation/NEVTypes.h"

class TNEVDatabase;
class TNEVDataSet;
class TNEVBLOBStream;

enum TDataSetState : uint8_t { dsInactive = 0, dsBrowse = 1, dsEdit = 2, dsInsert = 3, dsFilter = 4 };

// A field definition of the dataset: rebuilt from the cursor's visible
// fields each time the dataset opens.
struct TNEVDataSetFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int32_t Size = 0;  // characters / bytes for the sized types, 38 for GUIDs, else 0
    bool Required = false;
};

// One field object of an open dataset. Values are read from and written to
// the record buffer of the dataset's state in the field's buffer format.
class TNEVField {
public:
    TNEVField(TNEVDataSet& dataSet, const TNEVDataSetFieldDef& def, int32_t fieldNo);

    const std::string& FieldName() const { return FDef.Name; }
    TFieldType DataType() const { return FDef.DataType; }
    int32_t Size() const { return FDef.Size; }
    bool Required() const { return FDef.Required; }
    int32_t FieldNo() const { return FFieldNo; }  // 0-based, in the visible fields
    bool IsBlob() const;
    bool IsNull() const;

    // Readers convert the value to the asked form; a null value gives 0 or "".
    int64_t AsLargeInt() const;
    // The value as AsLargeInt reads it, or nothing when the field is null:
    // one read of the record buffer where IsNull and AsLargeInt take two.
    std::optional<int64_t> LargeIntOrNull() const;
    double AsFloat() const;
    std::u16string AsWideString() const;
    // Date, time and date-time fields as the platform's date-time value
    // (days since 1899-12-30 as a double).
    double AsDateTime() const;
    // The content of a BLOB or memo field (empty when null).
    std::vector<uint8_t> AsBytes() const;

    // Setters need the edit or insert state (10007). An integer outside the
    // range of the field's buffer type, or of its stored form, is refused
    // with an error naming the field and the value.
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    void SetAsWideString(const std::u16string& value);
    void SetAsDateTime(double value);
    void Clear();

private:
    // The value in the field's buffer format, in the field's scratch buffer
    // (BufferSize bytes, zero past the value); nullptr when null. The buffer
    // is overwritten by the next read: callers take what they need first.
    const uint8_t* ReadBuffer() const;
    void WriteBuffer(const void* buffer);
    int32_t BufferSize() const;

    TNEVDataSet& FDataSet;
    TNEVDataSetFieldDef FDef;
    int32_t FFieldNo;
    // Reused by every read, so that reading a value allocates nothing.
    mutable std::vector<uint8_t> FScratch;
};

class TNEVDataSet {
public:
    TNEVDataSet();
    virtual ~TNEVDataSet();
    TNEVDataSet(const TNEVDataSet&) = delete;
    TNEVDataSet& operator=(const TNEVDataSet&) = delete;

    // ---- Settings ----
    std::string DatabaseName;
    std::string SessionName;  // empty: the default session
    bool ReadOnly = false;
    bool InMemory = false;
    static std::string CurrentVersion() { return "7.94 "; }

    // ---- Opening and closing ----
    void Open();
    // Closes the cursor side, frees the cursor and releases the database.
    // A pending insert or edit is dropped.
    void Close();
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return FState; }
    virtual bool IsQuery() const { return false; }

    // ---- Navigation ----
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return FEof; }
    // Kept without a caller: the dataset's begin-of-file state, the counterpart of Eof.
    bool Bof() const { return FBof; }
    // True when the open dataset has no current record.
    bool IsEmpty() const { return FEmpty; }
    // 1-based number of the current record; -1 while inserting.
    int64_t RecNo();
    void SetRecNo(int64_t value);
    // 0 when closed.
    int64_t RecordCount();

    // ---- Changes ----
    void Append();
    void Insert() { Append(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // ---- Fields ----
    const std::vector<TNEVDataSetFieldDef>& FieldDefs() const { return FFieldDefs; }
    size_t FieldCount() const { return FFields.size(); }
    TNEVField& Fields(size_t index) const { return *FFields.at(index); }
    TNEVField* FindField(const std::string& name) const;
    // "Field '%s' not found".
    TNEVField& FieldByName(const std::string& name) const;
    // Engine values by field number.
    void GetFieldValue(TNEVVariant& value, int32_t fieldNo, bool directAccess);
    void SetFieldValue(const TNEVVariant& value, int32_t fieldNo, bool directAccess);

    // ---- BLOBs ----
    // Write and read-write streams need the edit or insert state; a
    // read-only dataset refuses them (10107).
    std::unique_ptr<TNEVBLOBStream> CreateBlobStream(TNEVField& field, TNEVBLOBOpenMode mode);
    // The whole value of a BLOB field of the current record, read without a
    // stream object where the cursor can (browse state, a small value);
    // false, with nothing read, where it has to go through a stream.
    bool ReadWholeBlob(const TNEVField& field, std::vector<uint8_t>& value);
    // A large value of a BLOB field of the current record, open for reading
    // from its pages as it is read (browse state only; see
    // TNEVCursor::OpenLargeBlobReader); null where it is read whole or
    // through a stream. It must not outlive the dataset's cursor.
    std::unique_ptr<TNEVStream> OpenLargeBlobReader(const TNEVField& field);
    void CloseBlob(TNEVField& field);

    // ---- Filters ----
    // Filter texts need the SQL layer, which this engine does not have:
    // activating one raises an error saying so. The record-filter callback
    // works: while it runs the dataset is in dsFilter state and the fields
    // read the record under test.
    std::string Filter;
    std::function<bool(TNEVDataSet&)> OnFilterRecord;
    void SetFiltered(bool value);
    // Kept without a caller: the getter of the dataset's Filtered property, which SetFiltered sets.
    bool Filtered() const { return FFiltered; }

    // ---- For the components and the store ----
    TNEVCursor* Handle() const { return FHandle.get(); }
    TNEVDatabase* Database() const { return FDatabase; }
    // The record buffer of the current state (nullptr when there is none).
    uint8_t* ActiveBuffer() const;
    void CheckBrowseOrEditState() const;
    void CheckEditOrInsert(int32_t code) const;
    // Called by the field objects after a value was stored.
    void FieldChanged() { FModified = true; }

protected:
    // Makes and opens the cursor (the table component's business).
    virtual std::unique_ptr<TNEVCursor> CreateHandle() = 0;
    // The index the dataset selects after opening ('' for the default order).
    virtual void SelectOrder() {}

    // The key buffers of key searches and ranges (kKeyBufferCount of
    // them), allocated from the cursor on first use and freed at close.
    static constexpr int kKeyBufferCount = 6;
    enum TKeyIndex { kiLookup = 0, kiRangeStart = 1, kiRangeEnd = 2 };
    uint8_t* KeyBuffer(TKeyIndex index);
    // Reads the record the cursor stands on into the current record; false
    // (the current record unchanged) when it cannot be read.
    bool FetchCurrent();
    void CheckBrowseMode();

    // Holds the database for the "open" reason: attaches to it.
    void OpenDatabase();
    void CloseDatabase();
    TNEVDatabase* FDatabase = nullptr;
    std::unique_ptr<TNEVCursor> FHandle;

private:
    void BuildFields();
    void FreeBuffers();
    // Reads a record in `mode` into the fetch buffer; true when it became current.
    bool Fetch(TNEVGetRecordMode mode);
    void ApplyFilterCallback();
    void SettlePending();
    void StandOnActiveRecord();
    // Runs `work` with the cursor on the record the dataset shows, and puts
    // it back where it stood (also when `work` raises); false, running
    // nothing, without such a record.
    bool OnActiveRecord(const std::function<void()>& work);
    void RaiseIfError();

    TDataSetState FState = dsInactive;
    std::vector<TNEVDataSetFieldDef> FFieldDefs;
    std::vector<std::unique_ptr<TNEVField>> FFields;
    uint8_t* FActiveBuffer = nullptr;
    uint8_t* FFetchBuffer = nullptr;
    uint8_t* FSavedBuffer = nullptr;  // the current record while inserting
    uint8_t* FEditRecordBuffer = nullptr;
    uint8_t* FFilterBuffer = nullptr;
    uint8_t* FKeyBuffers[kKeyBufferCount] = {};
    bool FEof = true;
    bool FBof = true;
    bool FEmpty = true;
    bool FModified = false;
    bool FFiltered = false;
};
