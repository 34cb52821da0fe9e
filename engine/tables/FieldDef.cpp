#include "engine/tables/FieldDef.h"

#include <utility>

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/MetaStreamIO.h"

namespace {

// The parser is created on first use, so it can be installed during static initialisation of
// another source file. Until then it is an empty function, which tests as false.
TNEVDefaultValueExpressionParser& ExpressionParser() {
    static TNEVDefaultValueExpressionParser parser;
    return parser;
}

}  // namespace

// Definitions that already exist keep the result of their last rebuild, so the parser should be
// installed before tables are loaded.
void NEVSetDefaultValueExpressionParser(TNEVDefaultValueExpressionParser parser) {
    ExpressionParser() = std::move(parser);
}

// The default value object exists from construction on and is only ever changed in place, which is
// why the other methods use it without a null check.
TNEVFieldDef::TNEVFieldDef() : FDefaultValue(std::make_unique<TNEVVariant>(bftUnknown)) {}

TNEVFieldDef::~TNEVFieldDef() = default;

void TNEVFieldDef::Assign(const TNEVMetaObjectDef& source) {
    TNEVMetaObjectDef::Assign(source);
    const auto* field = dynamic_cast<const TNEVFieldDef*>(&source);
    // A source that is some other kind of definition hands over only the base class part.
    if (!field) return;
    FBaseFieldType = field->FBaseFieldType;
    FAdvancedFieldType = field->FAdvancedFieldType;
    FFieldSize = field->FFieldSize;
    FDiskDataSize = field->FDiskDataSize;
    FMemoryDataSize = field->FMemoryDataSize;
    FDiskOffset = field->FDiskOffset;
    FMemoryOffset = field->FMemoryOffset;
    FFieldNoReference = field->FFieldNoReference;
    FBLOBCompressionAlgorithm = field->FBLOBCompressionAlgorithm;
    FBLOBCompressionMode = field->FBLOBCompressionMode;
    FBLOBBlockSize = field->FBLOBBlockSize;
    FAutoincIncrement = field->FAutoincIncrement;
    FAutoincInitialValue = field->FAutoincInitialValue;
    FAutoincMinValue = field->FAutoincMinValue;
    FAutoincMaxValue = field->FAutoincMaxValue;
    FAutoincCycled = field->FAutoincCycled;
    FDefaultValue->Assign(*field->FDefaultValue, true);
    // Each definition owns its expression alone, so the copy parses the text again instead of
    // sharing the source's object.
    RebuildDefaultValueExpr();
}

void TNEVFieldDef::SetFieldDefDataType(TNEVAdvancedFieldType advancedFieldType, int32_t fieldSize) {
    const TNEVBaseFieldType base = AdvancedFieldTypeToBaseFieldType(advancedFieldType);
    if (base == bftUnknown) NEVRaise(30007, "Unsupported data type '%s'", AdvancedFieldTypeName(advancedFieldType));
    FAdvancedFieldType = advancedFieldType;
    FBaseFieldType = base;
    FFieldSize = advancedFieldType == aftGuid && fieldSize == 0 ? kNEVGuidTextLength : fieldSize;
    if (FDefaultValue->IsNull()) FDefaultValue->Clear(FBaseFieldType);  // null of the field's type
    RecalcDataSizes();
}

void TNEVFieldDef::SetFieldDefDataType(TNEVBaseFieldType baseFieldType, int32_t fieldSize) {
    const TNEVAdvancedFieldType advanced = BaseFieldTypeToAdvancedFieldType(baseFieldType);
    if (advanced == aftUnknown) NEVRaise(30008, "Unsupported data type '%s'", BaseFieldTypeName(baseFieldType));
    FBaseFieldType = baseFieldType;
    FAdvancedFieldType = advanced;
    FFieldSize = fieldSize;
    if (FDefaultValue->IsNull()) FDefaultValue->Clear(FBaseFieldType);  // null of the field's type
    RecalcDataSizes();
}

void TNEVFieldDef::RecalcDataSizes() {
    // GetDataSize raises 30050 "Unknown DataType" for bftUnknown and bftBFile.
    if (IsBlob()) {
        // A BLOB slot has a fixed size, so the declared size plays no part and the range check
        // below is not reached.
        FMemoryDataSize = kNEVBlobMemorySize;
        FDiskDataSize = kNEVBlobDiskSize;
        return;
    }
    // A size no record can hold (negative, or past what a page could ever
    // take) comes only from a damaged definition; it must not turn into
    // negative or wrapped offsets.
    if (FFieldSize < 0 || FFieldSize > kNEVMaxFieldSize)
        NEVRaise(10365, "Invalid field size %d for field '%s'", FFieldSize, Name());
    FMemoryDataSize = GetDataSize(FBaseFieldType, FFieldSize);
    FDiskDataSize = FMemoryDataSize;
}

void TNEVFieldDef::SetDefaultValue(const TNEVVariant& value) {
    FDefaultValue->Assign(value, true);
    RebuildDefaultValueExpr();
}

void TNEVFieldDef::RebuildDefaultValueExpr() {
    // A default is an expression only when it is a non-empty text that the
    // SQL layer's parser accepts as an expression that refers to no field,
    // yields a value, and whose value's text differs from the stored text.
    // Without a parser (this engine has no SQL layer) the stored value is
    // the default.
    FDefaultValueExpr.reset();
    const TNEVDefaultValueExpressionParser& parser = ExpressionParser();
    // The expression was reset first, so each early return from here on leaves the stored value as
    // the default.
    if (!parser || FDefaultValue->IsNull() || !IsStringType(FDefaultValue->DataType())) return;
    const std::string text = FDefaultValue->AsAnsiString();
    if (text.empty()) return;
    std::unique_ptr<TNEVDefaultValueExpression> expr = parser(text);
    if (!expr || expr->RefersToField()) return;
    TNEVVariant value(bftUnknown);
    if (!expr->Evaluate(value) || value.IsNull()) return;
    // Text that evaluates to itself is a plain literal. With a parser for arithmetic, "5" gives
    // "5" and stays a stored value, while "1+2" gives "3" and is kept as an expression.
    if (value.AsAnsiString() == text) return;
    FDefaultValueExpr = std::move(expr);
}

void TNEVFieldDef::LoadFromStream(TNEVStream& stream) {
    LoadHead(stream);
    FBaseFieldType = TNEVBaseFieldType(NEVReadUInt8(stream, mscFieldBaseType));
    FAdvancedFieldType = TNEVAdvancedFieldType(NEVReadUInt8(stream, mscFieldAdvancedType));
    FFieldSize = NEVReadInt32(stream, mscFieldSize);
    FDefaultValue->Clear(FBaseFieldType);
    // The base type must be read before this test. The block has to match the one in SaveToStream,
    // or every later read would be off by its 6 bytes.
    if (IsBlob()) {
        FBLOBCompressionAlgorithm = NEVReadUInt8(stream, mscBlobCompressionAlgorithm);
        FBLOBCompressionMode = NEVReadUInt8(stream, mscBlobCompressionMode);
        FBLOBBlockSize = NEVReadInt32(stream, mscBlobBlockSize);
    }
    FAutoincIncrement = NEVReadInt64(stream, mscAutoincIncrement);
    FAutoincInitialValue = NEVReadInt64(stream, mscAutoincInitialValue);
    FAutoincMinValue = NEVReadInt64(stream, mscAutoincMinValue);
    FAutoincMaxValue = NEVReadInt64(stream, mscAutoincMaxValue);
    FAutoincCycled = NEVReadBool(stream, mscAutoincCycled);
    FDefaultValue->LoadFromStream(stream, mscFieldDefaultValue);
    RebuildDefaultValueExpr();
    // The data sizes are not in the stream, so they follow from the type and size just read. A
    // damaged size or a type without a data size raises here, after the other members are filled.
    RecalcDataSizes();
}

// Data sizes, offsets, the field number reference and the parsed expression are not written here.
// The order of writes must stay the order of reads in LoadFromStream.
void TNEVFieldDef::SaveToStream(TNEVStream& stream) const {
    SaveHead(stream);
    NEVWriteUInt8(stream, FBaseFieldType, NEVWriteCode(mscFieldBaseType));
    NEVWriteUInt8(stream, FAdvancedFieldType, NEVWriteCode(mscFieldAdvancedType));
    NEVWriteInt32(stream, FFieldSize, NEVWriteCode(mscFieldSize));
    if (IsBlob()) {
        NEVWriteUInt8(stream, FBLOBCompressionAlgorithm, NEVWriteCode(mscBlobCompressionAlgorithm));
        NEVWriteUInt8(stream, FBLOBCompressionMode, NEVWriteCode(mscBlobCompressionMode));
        NEVWriteInt32(stream, FBLOBBlockSize, NEVWriteCode(mscBlobBlockSize));
    }
    NEVWriteInt64(stream, FAutoincIncrement, NEVWriteCode(mscAutoincIncrement));
    NEVWriteInt64(stream, FAutoincInitialValue, NEVWriteCode(mscAutoincInitialValue));
    NEVWriteInt64(stream, FAutoincMinValue, NEVWriteCode(mscAutoincMinValue));
    NEVWriteInt64(stream, FAutoincMaxValue, NEVWriteCode(mscAutoincMaxValue));
    NEVWriteBool(stream, FAutoincCycled, NEVWriteCode(mscAutoincCycled));
    FDefaultValue->SaveToStream(stream, NEVWriteCode(mscFieldDefaultValue));
}

// ---------------------------------------------------------------------------

std::unique_ptr<TNEVMetaObjectDef> TNEVFieldDefs::CreateDef() const { return std::make_unique<TNEVFieldDef>(); }

// The cast relies on CreateDef making a TNEVFieldDef; a subclass that creates another type would
// break it.
TNEVFieldDef& TNEVFieldDefs::AddCreated() { return static_cast<TNEVFieldDef&>(InternalAddCreated()); }

namespace {

// A record buffer past this size fits no page (pages hold at most 65535
// bytes); only a damaged definition describes one, and its offsets must not
// wrap.
constexpr int64_t kMaxRecordBufferSize = int64_t(1) << 24;

int32_t CheckedRecordSize(int64_t size) {
    if (size > kMaxRecordBufferSize)
        NEVRaise(30743,
                 "Cannot create table. Record is too large to fit in current database page. Please increase page "
                 "size of database file or decrease record size");
    return int32_t(size);
}

}  // namespace

void TNEVFieldDefs::RecalcFieldOffsets() {
    // Both forms start behind the null bitmap. For a 4-byte field, a BLOB and another 4-byte field
    // the bitmap takes (3 + 7) / 8 = 1 byte, so the disk offsets are 1, 5, 11 and the memory
    // offsets 1, 5, 15.
    int64_t diskOffset = GetNullBitmapSize();
    int64_t memoryOffset = diskOffset;
    for (int32_t i = 0; i < GetCount(); ++i) {
        TNEVFieldDef& field = GetFieldDef(i);
        field.SetOffsets(CheckedRecordSize(diskOffset), CheckedRecordSize(memoryOffset));
        diskOffset += field.DiskDataSize();
        memoryOffset += field.MemoryDataSize();
    }
    // The loop checks only where fields start, so the end of the last one is checked here. The
    // memory form is never smaller than the disk form, so one call covers both.
    CheckedRecordSize(memoryOffset);
}

int32_t TNEVFieldDefs::GetMemoryRecordBufferSize() const {
    int64_t size = GetNullBitmapSize();
    for (int32_t i = 0, n = GetCount(); i < n; ++i) size += GetFieldDef(i).MemoryDataSize();
    return CheckedRecordSize(size);
}

// The same three fields give 15 bytes here, as the BLOB takes 6 bytes instead of 10.
int32_t TNEVFieldDefs::GetDiskRecordBufferSize() const {
    int64_t size = GetNullBitmapSize();
    for (int32_t i = 0; i < GetCount(); ++i) size += GetFieldDef(i).DiskDataSize();
    return CheckedRecordSize(size);
}
