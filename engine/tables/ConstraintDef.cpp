/*
 * Copies constraint definitions and turns them into their stored form and back. The collection
 * writes a count, then for each constraint a type byte followed by the definition's own fields; on
 * loading, that byte picks the Add method that creates the right class, and the new object reads
 * the rest. Each Load and Save pair must handle the same fields in the same order, because the
 * stream carries no field tags. Names pass through two pairs of helpers that differ only in the
 * width of the count in front of the string.
 */
#include "engine/tables/ConstraintDef.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/MetaStreamIO.h"

namespace {

// The length-byte-and-characters body of a short string whose size
// (length + 1) was given in front of it. A size outside 1 .. 256 can only
// come from a damaged stream.
std::string ReadCountedShortString(TNEVStream& stream, int64_t size, int32_t errorCode) {
    // The lower limit also guarantees that body[0] exists below, and the upper one is a length
    // byte plus 255 characters.
    if (size < 1 || size > 256)
        NEVRaise(10363, "Invalid short string size %d in table metadata", int32_t(size));
    const std::string body = NEVReadChars(stream, int32_t(size), errorCode);
    // The inner length byte decides how much text is kept, capped at what was read. A size of 5
    // with a length byte of 3 yields 3 characters; a length byte of 9 yields 4. All 5 bytes are
    // consumed either way, so the next field is read from the right place.
    const size_t length = std::min<size_t>(uint8_t(body[0]), body.size() - 1);
    return body.substr(1, length);
}

void WriteShortStringBody(TNEVStream& stream, const std::string& text, int32_t errorCode) {
    NEVWriteShortString(stream, text, errorCode);
}

// ctPK / ctUnique: 32-bit length + 1, then the short string.
std::string ReadLongCounted(TNEVStream& stream, int32_t errorCode) {
    return ReadCountedShortString(stream, NEVReadInt32(stream, errorCode), errorCode);
}
// "ID" is stored as the 32-bit count 3, the length byte 2 and the two characters, 7 bytes in all.
void WriteLongCounted(TNEVStream& stream, const std::string& text, int32_t errorCode) {
    // The cut comes before the count is taken, so that the count describes the characters really
    // written.
    const std::string cut = NEVShortString(text);
    NEVWriteInt32(stream, int32_t(cut.size()) + 1, errorCode);
    WriteShortStringBody(stream, cut, errorCode);
}

// ctNotNull / ctCheck: 8-bit length + 1 (0 stands for 256), then the short string.
std::string ReadByteCounted(TNEVStream& stream, int32_t errorCode) {
    // The count 0 must be turned back into 256 here, since ReadCountedShortString rejects a size
    // of 0.
    const uint8_t size = NEVReadUInt8(stream, errorCode);
    return ReadCountedShortString(stream, size == 0 ? 256 : size, errorCode);
}
// "ID" is stored as the count byte 3, the length byte 2 and the two characters, 4 bytes in all,
// against 7 in the long form.
void WriteByteCounted(TNEVStream& stream, const std::string& text, int32_t errorCode) {
    const std::string cut = NEVShortString(text);
    // A 255-character name gives 256, which the cast to 8 bits turns into 0; ReadByteCounted
    // undoes this.
    NEVWriteUInt8(stream, uint8_t(cut.size() + 1), errorCode);
    WriteShortStringBody(stream, cut, errorCode);
}

}  // namespace

const char* NEVConstraintTypeName(TNEVConstraintType type) {
    switch (type) {
        case ctPK: return "PK";
        case ctFK: return "FK";
        case ctUnique: return "UNIQUE";
        case ctNotNull: return "NOTNULL";
        case ctCheck: return "CHECK";
    }
    // Reached only by a value outside the enumeration, which gets an empty name instead of a null
    // pointer.
    return "";
}

// ---------------------------------------------------------------------------

void TNEVConstraintDefNotNull::Assign(const TNEVMetaObjectDef& source) {
    // The common part is copied from any source; the fields below only when the source is of this
    // class or derived from it. The constraint type is not among them: it stays as the constructor
    // set it.
    TNEVMetaObjectDef::Assign(source);
    const auto* def = dynamic_cast<const TNEVConstraintDefNotNull*>(&source);
    if (!def) return;
    FTableSchemaName = def->FTableSchemaName;
    FTableName = def->FTableName;
    FColumnName = def->FColumnName;
    FTableSchemaObjectID = def->FTableSchemaObjectID;
    FTableObjectID = def->FTableObjectID;
    FColumnObjectID = def->FColumnObjectID;
}

void TNEVConstraintDefNotNull::LoadFromStream(TNEVStream& stream) {
    // The head comes first, then ids, then names. SaveToStream writes in this same order, and a
    // field added to one must be added to the other at the same place.
    LoadHead(stream);
    FTableSchemaObjectID = NEVReadInt32(stream, mscNotNullObjectIDs);
    FTableObjectID = NEVReadInt32(stream, mscNotNullObjectIDs);
    FColumnObjectID = NEVReadInt32(stream, mscNotNullObjectIDs);
    FTableSchemaName = ReadByteCounted(stream, mscNotNullNames);
    FTableName = ReadByteCounted(stream, mscNotNullNames);
    FColumnName = ReadByteCounted(stream, mscNotNullNames);
}

void TNEVConstraintDefNotNull::SaveToStream(TNEVStream& stream) const {
    SaveHead(stream);
    // The write codes are derived from the codes that LoadFromStream uses for the same fields, so
    // a failure in either direction can be matched to its field.
    NEVWriteInt32(stream, FTableSchemaObjectID, NEVWriteCode(mscNotNullObjectIDs));
    NEVWriteInt32(stream, FTableObjectID, NEVWriteCode(mscNotNullObjectIDs));
    NEVWriteInt32(stream, FColumnObjectID, NEVWriteCode(mscNotNullObjectIDs));
    WriteByteCounted(stream, FTableSchemaName, NEVWriteCode(mscNotNullNames));
    WriteByteCounted(stream, FTableName, NEVWriteCode(mscNotNullNames));
    WriteByteCounted(stream, FColumnName, NEVWriteCode(mscNotNullNames));
}

// Both bounds exist from construction on. Assign, LoadFromStream and SaveToStream dereference them
// without a test, so neither pointer may be reset to mean "no bound"; a null value inside the
// variant says that.
TNEVConstraintDefCheck::TNEVConstraintDefCheck()
    : TNEVConstraintDefNotNull(ctCheck),
      FMinValue(std::make_unique<TNEVVariant>(bftUnknown)),
      FMaxValue(std::make_unique<TNEVVariant>(bftUnknown)) {}

TNEVConstraintDefCheck::~TNEVConstraintDefCheck() = default;

void TNEVConstraintDefCheck::Assign(const TNEVMetaObjectDef& source) {
    TNEVConstraintDefNotNull::Assign(source);
    // A plain ctNotNull source has already given its names and ids through the base call; it has
    // no bounds, so the present ones stay.
    const auto* def = dynamic_cast<const TNEVConstraintDefCheck*>(&source);
    if (!def) return;
    FMinValue->Assign(*def->FMinValue, true);
    FMaxValue->Assign(*def->FMaxValue, true);
}

void TNEVConstraintDefCheck::LoadFromStream(TNEVStream& stream) {
    // The base part must be read first, since the bounds follow the three names directly in the
    // stream.
    TNEVConstraintDefNotNull::LoadFromStream(stream);
    FMinValue->LoadFromStream(stream, mscCheckMinValue);
    FMaxValue->LoadFromStream(stream, mscCheckMaxValue);
}

void TNEVConstraintDefCheck::SaveToStream(TNEVStream& stream) const {
    TNEVConstraintDefNotNull::SaveToStream(stream);
    FMinValue->SaveToStream(stream, NEVWriteCode(mscCheckMinValue));
    FMaxValue->SaveToStream(stream, NEVWriteCode(mscCheckMaxValue));
}

// ---------------------------------------------------------------------------

void TNEVConstraintDefUnique::Assign(const TNEVMetaObjectDef& source) {
    // Works as for the not-null definition: a source of another class gives only its common part.
    // A primary key is accepted too, as its class derives from this one.
    TNEVMetaObjectDef::Assign(source);
    const auto* def = dynamic_cast<const TNEVConstraintDefUnique*>(&source);
    if (!def) return;
    FTableSchemaName = def->FTableSchemaName;
    FTableName = def->FTableName;
    FIndexName = def->FIndexName;
    FTableSchemaObjectID = def->FTableSchemaObjectID;
    FTableObjectID = def->FTableObjectID;
    FIndexObjectID = def->FIndexObjectID;
    // Replaces the whole list, names and ids together, so the column order of the source is kept.
    Columns = def->Columns;
}

void TNEVConstraintDefUnique::LoadFromStream(TNEVStream& stream) {
    LoadHead(stream);
    FTableSchemaObjectID = NEVReadInt32(stream, mscUniqueObjectIDs);
    FTableObjectID = NEVReadInt32(stream, mscUniqueObjectIDs);
    FIndexObjectID = NEVReadInt32(stream, mscUniqueObjectIDs);
    FTableSchemaName = ReadLongCounted(stream, mscUniqueNames);
    FTableName = ReadLongCounted(stream, mscUniqueNames);
    FIndexName = ReadLongCounted(stream, mscUniqueNames);
    const int32_t columnCount = NEVReadInt32(stream, mscUniqueColumnCount);
    // Needed because the loop appends: loading into a definition already in use would otherwise
    // keep its old columns in front.
    Columns.clear();
    for (int32_t i = 0; i < columnCount; ++i) {
        // A fresh column per pass; it is moved into the list after both parts have been read, so a
        // read error adds no half-filled column.
        TNEVConstraintColumn column;
        column.ColumnObjectID = NEVReadInt32(stream, mscUniqueColumnObjectID);
        column.ColumnName = ReadLongCounted(stream, mscUniqueColumnName);
        Columns.push_back(std::move(column));
    }
}

void TNEVConstraintDefUnique::SaveToStream(TNEVStream& stream) const {
    SaveHead(stream);
    NEVWriteInt32(stream, FTableSchemaObjectID, NEVWriteCode(mscUniqueObjectIDs));
    NEVWriteInt32(stream, FTableObjectID, NEVWriteCode(mscUniqueObjectIDs));
    NEVWriteInt32(stream, FIndexObjectID, NEVWriteCode(mscUniqueObjectIDs));
    WriteLongCounted(stream, FTableSchemaName, NEVWriteCode(mscUniqueNames));
    WriteLongCounted(stream, FTableName, NEVWriteCode(mscUniqueNames));
    WriteLongCounted(stream, FIndexName, NEVWriteCode(mscUniqueNames));
    // The count goes out before the columns because LoadFromStream relies on it alone to know
    // where the list ends.
    NEVWriteInt32(stream, int32_t(Columns.size()), NEVWriteCode(mscUniqueColumnCount));
    for (const TNEVConstraintColumn& column : Columns) {
        NEVWriteInt32(stream, column.ColumnObjectID, NEVWriteCode(mscUniqueColumnObjectID));
        WriteLongCounted(stream, column.ColumnName, NEVWriteCode(mscUniqueColumnName));
    }
}

// ---------------------------------------------------------------------------

TNEVConstraintDefNotNull& TNEVConstraintDefs::AddNotNull() {
    // The collection takes ownership, and the reference lets the caller fill in the definition
    // afterwards. The cast is sound because the object just handed over is of that very class; the
    // other Add methods work alike.
    return static_cast<TNEVConstraintDefNotNull&>(InternalAdd(std::make_unique<TNEVConstraintDefNotNull>()));
}

TNEVConstraintDefCheck& TNEVConstraintDefs::AddCheck() {
    return static_cast<TNEVConstraintDefCheck&>(InternalAdd(std::make_unique<TNEVConstraintDefCheck>()));
}

TNEVConstraintDefPrimary& TNEVConstraintDefs::AddPK() {
    return static_cast<TNEVConstraintDefPrimary&>(InternalAdd(std::make_unique<TNEVConstraintDefPrimary>()));
}

TNEVConstraintDefUnique& TNEVConstraintDefs::AddUnique() {
    return static_cast<TNEVConstraintDefUnique&>(InternalAdd(std::make_unique<TNEVConstraintDefUnique>()));
}

void TNEVConstraintDefs::Assign(const TNEVMetaObjectDefs& source) {
    // Makes the result a replacement and not a merge. It also means the source must be another
    // collection, as its definitions are read only after this.
    Clear();
    for (int32_t i = 0; i < source.GetCount(); ++i) {
        const auto& def = static_cast<const TNEVConstraintDef&>(source.GetDef(i));
        // The type selects the Add method so that the copy has the same class as its source; the
        // definition's own Assign then finds its matching type and copies every field.
        switch (def.ConstraintType()) {
            case ctPK: AddPK().Assign(def); break;
            case ctUnique: AddUnique().Assign(def); break;
            case ctNotNull: AddNotNull().Assign(def); break;
            case ctCheck: AddCheck().Assign(def); break;
            default: NEVRaise(30035, "Not implemented yet");
        }
    }
}

void TNEVConstraintDefs::LoadFromStream(TNEVStream& stream) {
    Clear();
    // Kept in a member and used as the loop limit, since GetCount grows with each definition added
    // below.
    FLoadedItemCount = NEVReadInt32(stream, mscCollectionCount);
    for (int32_t i = 0; i < FLoadedItemCount; ++i) {
        // The type byte belongs to the collection, not to the definition: it has to be known
        // before an object can be created to read the rest.
        const uint8_t type = NEVReadUInt8(stream, mscConstraintType);
        TNEVConstraintDef* def = nullptr;
        switch (type) {
            case ctPK: def = &AddPK(); break;
            case ctUnique: def = &AddUnique(); break;
            case ctNotNull: def = &AddNotNull(); break;
            case ctCheck: def = &AddCheck(); break;
            // A stored ctFK (1) ends here too. Without a known class the length of the entry is
            // unknown, so it cannot be skipped to reach the next one.
            default: NEVRaise(30316, "Unknown Constraint Type: '%d'", int32_t(type));
        }
        def->LoadFromStream(stream);
    }
}

void TNEVConstraintDefs::SaveToStream(TNEVStream& stream) const {
    NEVWriteInt32(stream, GetCount(), NEVWriteCode(mscCollectionCount));
    for (int32_t i = 0; i < GetCount(); ++i) {
        const TNEVConstraintDef& def = GetConstraintDef(i);
        // Must come directly before the definition's own data, where LoadFromStream expects it.
        NEVWriteUInt8(stream, def.ConstraintType(), NEVWriteCode(mscConstraintType));
        def.SaveToStream(stream);
    }
}
