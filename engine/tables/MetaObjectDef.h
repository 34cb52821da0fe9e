#pragma once
// TNEVMetaObjectDef: the base of the stored definitions of a table (fields,
// indexes, constraints); TNEVMetaObjectDefs: an ordered, owning collection
// of them with case-insensitive lookup by name and lookup by object id.
//
// Stored object head (the start of every field, index and constraint form):
//
//   size  content
//   1     name length n (<= 255)
//   n     name, ANSI code page, no terminator
//   4     FObjectID (32-bit signed)
//
// FSchemaName and FSchemaID live in memory only.
//
// A collection is stored as a 32-bit count followed by its items; loading
// clears the list first, and an item that fails to load is discarded (the
// caller discards the half-loaded collection).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TNEVStream;

// Native error codes of the metadata stream items. Each read has its own
// code; the write of the same item uses the read code + kNEVMetaWriteCodeDelta.
enum TNEVMetaStreamCode : int32_t {
    mscObjectName = 10330,
    mscObjectID = 10331,
    mscFieldBaseType = 10332,
    mscFieldAdvancedType = 10333,
    mscFieldSize = 10334,
    mscBlobCompressionAlgorithm = 10335,
    mscBlobCompressionMode = 10336,
    mscBlobBlockSize = 10337,
    mscAutoincIncrement = 10338,
    mscAutoincInitialValue = 10339,
    mscAutoincMinValue = 10340,
    mscAutoincMaxValue = 10341,
    mscAutoincCycled = 10342,
    mscCollectionCount = 10343,
    mscIndexType = 10344,
    mscIndexUnique = 10345,
    mscIndexPrimary = 10346,
    mscIndexColumnCount = 10347,
    mscIndexRootPageNo = 10348,
    mscIndexColumnName = 10349,
    mscIndexColumnDescending = 10350,
    mscIndexColumnCaseInsensitive = 10351,
    mscIndexColumnMaxIndexedSize = 10352,
    mscConstraintType = 10353,
    mscUniqueObjectIDs = 10354,
    mscUniqueNames = 10355,
    mscUniqueColumnCount = 10356,
    mscUniqueColumnObjectID = 10357,
    mscUniqueColumnName = 10358,
    mscNotNullObjectIDs = 10359,
    mscNotNullNames = 10360,
    mscRecordPageIndexRoot = 10361,
    mscBlobPageIndexRoot = 10362,
    // Stored field values, read and written by the value holder itself.
    mscFieldDefaultValue = 10366,
    mscCheckMinValue = 10367,
    mscCheckMaxValue = 10368,
};
inline constexpr int32_t kNEVMetaWriteCodeDelta = 95;  // writes: 10425 .. 10457
constexpr int32_t NEVWriteCode(TNEVMetaStreamCode code) {
    switch (code) {
        case mscFieldDefaultValue: return 10369;
        case mscCheckMinValue: return 10370;
        case mscCheckMaxValue: return 10371;
        default: return int32_t(code) + kNEVMetaWriteCodeDelta;
    }
}
// Other codes of the metadata classes: 10363 a damaged short-string size,
// 10364 a list position outside the list, 10365 a damaged field size.

class TNEVMetaObjectDef {
public:
    TNEVMetaObjectDef() = default;
    virtual ~TNEVMetaObjectDef() = default;
    TNEVMetaObjectDef(const TNEVMetaObjectDef&) = delete;
    TNEVMetaObjectDef& operator=(const TNEVMetaObjectDef&) = delete;

    // Virtual operations, in slot order. Assign copies name, object id,
    // schema name and schema id; subclasses add their own fields.
    virtual void Assign(const TNEVMetaObjectDef& source);
    virtual void LoadFromStream(TNEVStream& stream);
    virtual void SaveToStream(TNEVStream& stream) const;

    const std::string& Name() const { return FName; }
    // The upper-cased name, the key of case-insensitive lookups.
    const std::u16string& NameKey() const { return FNameKey; }
    // Names are short strings: a longer text is cut to 255 characters.
    void SetName(std::string name);
    int32_t ObjectID() const { return FObjectID; }
    void SetObjectID(int32_t objectID) { FObjectID = objectID; }
    // Kept without a caller, these four: the object's schema name and id, kept in memory only.
    const std::string& SchemaName() const { return FSchemaName; }
    void SetSchemaName(std::string schemaName) { FSchemaName = std::move(schemaName); }
    int32_t SchemaID() const { return FSchemaID; }
    void SetSchemaID(int32_t schemaID) { FSchemaID = schemaID; }

protected:
    // The object head (name and object id).
    void LoadHead(TNEVStream& stream);
    void SaveHead(TNEVStream& stream) const;

    int32_t FObjectID = -1;
    std::string FSchemaName;
    int32_t FSchemaID = -1;

private:
    // Changed only through SetName, Assign and LoadHead, so the key stays
    // the upper-cased name.
    std::string FName;
    std::u16string FNameKey;
};

class TNEVMetaObjectDefs {
public:
    TNEVMetaObjectDefs() = default;
    virtual ~TNEVMetaObjectDefs() = default;
    TNEVMetaObjectDefs(const TNEVMetaObjectDefs&) = delete;
    TNEVMetaObjectDefs& operator=(const TNEVMetaObjectDefs&) = delete;

    // Virtual operations, in slot order.
    // Final: called for every definition of every record, it is never
    // looked up in the table of virtual operations.
    virtual int32_t GetCount() const final { return int32_t(FDefsList.size()); }
    // Appends an existing definition; the collection owns it from now on.
    virtual TNEVMetaObjectDef& InternalAdd(std::unique_ptr<TNEVMetaObjectDef> def);
    // Creates a definition of the collection's item class and appends it;
    // the base collection has no item class and raises 30339.
    virtual TNEVMetaObjectDef& InternalAddCreated();
    virtual void LoadFromStream(TNEVStream& stream);
    virtual void SaveToStream(TNEVStream& stream) const;
    // Copies every definition of `source`; a name met twice raises 10424
    // "Duplicate field name %s".
    virtual void Assign(const TNEVMetaObjectDefs& source);
    virtual void Delete(int32_t index);
    virtual void Insert(int32_t index, std::unique_ptr<TNEVMetaObjectDef> def);
    virtual void Move(int32_t curIndex, int32_t newIndex);
    virtual void Clear();

    // Raises 10364 "List index out of bounds (%d)" for a position outside the list.
    // Inline: a record's fields are walked through it for every record read.
    TNEVMetaObjectDef& GetDef(int32_t index) const {
        if (index < 0 || size_t(index) >= FDefsList.size()) RaiseIndexOutOfBounds(index);
        return *FDefsList[size_t(index)];
    }
    // The definition at `index`, or nullptr for a position outside the list.
    TNEVMetaObjectDef* FindDef(int32_t index) const {
        return index >= 0 && size_t(index) < FDefsList.size() ? FDefsList[size_t(index)].get() : nullptr;
    }
    // Replaces (and frees) the definition at `index`.
    void SetDef(int32_t index, std::unique_ptr<TNEVMetaObjectDef> def);
    // Position of the first definition of that name (case-insensitive), or -1.
    int32_t GetDefNumberByName(const std::string& name) const;
    TNEVMetaObjectDef* GetDefByName(const std::string& name) const;
    int32_t GetDefNumberByObjectId(int32_t objectID) const;
    TNEVMetaObjectDef* GetDefByObjectId(int32_t objectID) const;

protected:
    // A new definition of the item class; nullptr in the base collection.
    virtual std::unique_ptr<TNEVMetaObjectDef> CreateDef() const;
    // The class name in messages.
    virtual const char* ClassName() const { return "TNEVMetaObjectDefs"; }
    void CheckIndex(int32_t index, bool allowEnd = false) const;
    [[noreturn]] static void RaiseIndexOutOfBounds(int32_t index);

    std::vector<std::unique_ptr<TNEVMetaObjectDef>> FDefsList;
    int32_t FLoadedItemCount = 0;
};
