#pragma once
// TNEVFieldDef: the stored definition of one field; TNEVFieldDefs: the
// fields of a table in definition order, with the record buffer offsets that
// follow from them.
//
// Stored form of a field (after the object head of TNEVMetaObjectDef):
//
//   size  content
//   1     FBaseFieldType       (TNEVBaseFieldType)
//   1     FAdvancedFieldType   (TNEVAdvancedFieldType)
//   4     FFieldSize           characters / bytes; 0 for fixed-size types
//   -- BLOB fields only (base types 18 to 20):
//   1     FBLOBCompressionAlgorithm (TNEVCompressionAlgorithm)
//   1     FBLOBCompressionMode
//   4     FBLOBBlockSize
//   --
//   8     FAutoincIncrement
//   8     FAutoincInitialValue
//   8     FAutoincMinValue
//   8     FAutoincMaxValue
//   1     FAutoincCycled       0x00 / 0xFF
//   2+    default value: 1 data type, 1 is-null flag, and when not null a
//         32-bit size and that many value bytes
//
// So a non-BLOB field with a null default takes 46 bytes plus its name.
//
// Record buffers (memory and disk) begin with a null bitmap of
// ceil(FieldCount / 8) bytes; each field follows at its offset, the fields
// in definition order without padding. The two forms differ only in BLOB
// fields: 10 bytes in memory, 6 (the BLOB reference) on disk.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/NEVCompression.h"
#include "engine/foundation/NEVTypes.h"
#include "engine/foundation/NEVVariant.h"
#include "engine/tables/MetaObjectDef.h"

inline constexpr int32_t kNEVDefaultBlobBlockSize = 102400;
inline constexpr int32_t kNEVBlobMemorySize = 10;
inline constexpr int32_t kNEVBlobDiskSize = 6;
// Largest declared size accepted: a record must fit one page, and pages
// are at most 65535 bytes.
inline constexpr int32_t kNEVMaxFieldSize = 65535;

// Characters of a GUID's text, "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}":
// the size a GUID field takes when it is defined without one (a GUID needs
// no declared size, but its text must fit the field).
inline constexpr int32_t kNEVGuidTextLength = 38;

// A parsed default-value expression. This engine has no SQL layer, so no
// default text is ever an expression here: the stored value is the default.
// An expression evaluator plugs in through NEVSetDefaultValueExpressionParser.
class TNEVDefaultValueExpression {
public:
    virtual ~TNEVDefaultValueExpression() = default;
    // True when the expression refers to a field (then it is no default).
    virtual bool RefersToField() const = 0;
    // Evaluates the expression into `value`; false when it yields nothing.
    virtual bool Evaluate(TNEVVariant& value) const = 0;
};
// Parses a default-value text; nullptr when the text is not an expression.
using TNEVDefaultValueExpressionParser =
    std::function<std::unique_ptr<TNEVDefaultValueExpression>(const std::string& text)>;
// Installs the parser (an empty function, the default, parses nothing).
void NEVSetDefaultValueExpressionParser(TNEVDefaultValueExpressionParser parser);

class TNEVFieldDef : public TNEVMetaObjectDef {
public:
    TNEVFieldDef();
    ~TNEVFieldDef() override;

    void Assign(const TNEVMetaObjectDef& source) override;
    void LoadFromStream(TNEVStream& stream) override;
    void SaveToStream(TNEVStream& stream) const override;

    // Sets the declared type, derives the storage type from the data type
    // table (no row: 30007 "Unsupported data type '%s'"), sets the size and
    // recomputes the two data sizes. A GUID field given no size gets
    // kNEVGuidTextLength.
    void SetFieldDefDataType(TNEVAdvancedFieldType advancedFieldType, int32_t fieldSize);
    // Sets the storage type and size and derives the declared type (no row: 30008).
    void SetFieldDefDataType(TNEVBaseFieldType baseFieldType, int32_t fieldSize);

    // Memory and disk sizes from the storage type and the size (30050 for
    // bftUnknown and bftBFile).
    void RecalcDataSizes();

    bool IsBlob() const { return IsBlobType(FBaseFieldType); }
    bool IsAutoinc() const { return IsAutoIncType(FAdvancedFieldType); }

    TNEVBaseFieldType BaseFieldType() const { return FBaseFieldType; }
    TNEVAdvancedFieldType AdvancedFieldType() const { return FAdvancedFieldType; }
    int32_t FieldSize() const { return FFieldSize; }
    int32_t DiskDataSize() const { return FDiskDataSize; }
    int32_t MemoryDataSize() const { return FMemoryDataSize; }
    int32_t DiskOffset() const { return FDiskOffset; }
    int32_t MemoryOffset() const { return FMemoryOffset; }
    void SetOffsets(int32_t diskOffset, int32_t memoryOffset) {
        FDiskOffset = diskOffset;
        FMemoryOffset = memoryOffset;
    }
    int32_t FieldNoReference() const { return FFieldNoReference; }
    void SetFieldNoReference(int32_t fieldNo) { FFieldNoReference = fieldNo; }

    const TNEVVariant& DefaultValue() const { return *FDefaultValue; }
    // Sets the stored default (copied) and rebuilds the expression.
    void SetDefaultValue(const TNEVVariant& value);
    // The parsed default-value expression, or nullptr when the stored value
    // itself is the default.
    const TNEVDefaultValueExpression* DefaultValueExpr() const { return FDefaultValueExpr.get(); }

    uint8_t BLOBCompressionAlgorithm() const { return FBLOBCompressionAlgorithm; }
    uint8_t BLOBCompressionMode() const { return FBLOBCompressionMode; }
    int32_t BLOBBlockSize() const { return FBLOBBlockSize; }
    void SetBLOBCompression(uint8_t algorithm, uint8_t mode, int32_t blockSize) {
        FBLOBCompressionAlgorithm = algorithm;
        FBLOBCompressionMode = mode;
        FBLOBBlockSize = blockSize;
    }

    int64_t AutoincIncrement() const { return FAutoincIncrement; }
    int64_t AutoincInitialValue() const { return FAutoincInitialValue; }
    int64_t AutoincMinValue() const { return FAutoincMinValue; }
    int64_t AutoincMaxValue() const { return FAutoincMaxValue; }
    bool AutoincCycled() const { return FAutoincCycled; }
    void SetAutoinc(int64_t increment, int64_t initialValue, int64_t minValue, int64_t maxValue, bool cycled) {
        FAutoincIncrement = increment;
        FAutoincInitialValue = initialValue;
        FAutoincMinValue = minValue;
        FAutoincMaxValue = maxValue;
        FAutoincCycled = cycled;
    }

private:
    // Applies the rule that decides whether the stored default is an expression.
    void RebuildDefaultValueExpr();

    TNEVBaseFieldType FBaseFieldType = bftUnknown;
    TNEVAdvancedFieldType FAdvancedFieldType = aftUnknown;
    int32_t FFieldSize = 0;
    int32_t FDiskDataSize = 0;
    int32_t FMemoryDataSize = 0;
    int32_t FDiskOffset = 0;
    int32_t FMemoryOffset = 0;
    int32_t FFieldNoReference = -1;
    std::unique_ptr<TNEVVariant> FDefaultValue;
    std::unique_ptr<TNEVDefaultValueExpression> FDefaultValueExpr;
    uint8_t FBLOBCompressionAlgorithm = acaNone;
    uint8_t FBLOBCompressionMode = 0;
    int32_t FBLOBBlockSize = kNEVDefaultBlobBlockSize;
    int64_t FAutoincIncrement = 1;
    int64_t FAutoincInitialValue = 0;
    int64_t FAutoincMinValue = 0;
    int64_t FAutoincMaxValue = INT64_MAX;
    bool FAutoincCycled = false;
};

class TNEVFieldDefs : public TNEVMetaObjectDefs {
public:
    // A new field definition appended to the list.
    TNEVFieldDef& AddCreated();
    TNEVFieldDef& GetFieldDef(int32_t index) const { return static_cast<TNEVFieldDef&>(GetDef(index)); }
    TNEVFieldDef* FindFieldDef(int32_t index) const { return static_cast<TNEVFieldDef*>(FindDef(index)); }
    TNEVFieldDef* GetFieldDefByName(const std::string& name) const {
        return static_cast<TNEVFieldDef*>(GetDefByName(name));
    }

    // New virtual slot after Clear: the offsets of every field in both
    // record forms (the data sizes must be computed).
    virtual void RecalcFieldOffsets();
    // Null bitmap size: ceil(field count / 8).
    int32_t GetNullBitmapSize() const { return (GetCount() + 7) / 8; }
    int32_t GetMemoryRecordBufferSize() const;
    int32_t GetDiskRecordBufferSize() const;

protected:
    std::unique_ptr<TNEVMetaObjectDef> CreateDef() const override;
    const char* ClassName() const override { return "TNEVFieldDefs"; }
};
