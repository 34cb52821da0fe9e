#pragma once
// TNEVIndexDef: the stored definition of one index of a table (its columns
// and the root page of its B-tree); TNEVIndexDefs: the indexes of a table.
//
// Stored form of an index (after the object head of TNEVMetaObjectDef):
//
//   size  content
//   1     FIndexType (0 itBTree)
//   1     FUnique    0x00 / 0xFF
//   1     FPrimary   0x00 / 0xFF
//   4     column count c
//   4     FRootPageNo
//   c x   column: 1 name length n, n name bytes (ANSI), 1 FDescending,
//                 1 FCaseInsensitive, 4 FMaxIndexedSize
//
// Temporary indexes are never stored: the collection writes the count of
// the non-temporary indexes and only those.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tables/MetaObjectDef.h"

class TNEVFieldDefs;

enum TNEVIndexType : uint8_t { itBTree = 0, itAnotherOne = 1 };

inline constexpr int32_t kNEVDefaultMaxIndexedSize = 20;

struct TNEVIndexColumn {
    std::string FFieldName;
    bool FDescending = false;
    bool FCaseInsensitive = false;
    int32_t FMaxIndexedSize = kNEVDefaultMaxIndexedSize;
};

class TNEVIndexDef : public TNEVMetaObjectDef {
public:
    void Assign(const TNEVMetaObjectDef& source) override;
    void LoadFromStream(TNEVStream& stream) override;
    void SaveToStream(TNEVStream& stream) const override;

    // One column per field name: FDescending when the entry of
    // `ascDescList` is "DESC", FCaseInsensitive when the entry of
    // `caseSensitivityList` is "NO_CASE", FMaxIndexedSize 20. Lists of other
    // lengths raise 10278 (ascending/descending) or 10279 (case).
    void AssignByNames(const std::vector<std::string>& fieldNames, const std::vector<std::string>& ascDescList,
                       const std::vector<std::string>& caseSensitivityList);

    int32_t ColumnCount() const { return int32_t(FIndexColumns.size()); }
    TNEVIndexColumn& Column(int32_t index) { return *FIndexColumns.at(size_t(index)); }
    const TNEVIndexColumn& Column(int32_t index) const { return *FIndexColumns.at(size_t(index)); }
    TNEVIndexColumn& AddColumn(std::string fieldName, bool descending = false, bool caseInsensitive = false,
                               int32_t maxIndexedSize = kNEVDefaultMaxIndexedSize);

    // Kept without a caller: the getter of a stored field of the index definition, which SetIndexType sets.
    TNEVIndexType IndexType() const { return FIndexType; }
    void SetIndexType(TNEVIndexType type) { FIndexType = type; }
    bool Unique() const { return FUnique; }
    void SetUnique(bool unique) { FUnique = unique; }
    bool Primary() const { return FPrimary; }
    void SetPrimary(bool primary) { FPrimary = primary; }
    int32_t RootPageNo() const { return FRootPageNo; }
    void SetRootPageNo(int32_t rootPageNo) { FRootPageNo = rootPageNo; }
    bool Temporary() const { return FTemporary; }
    void SetTemporary(bool temporary) { FTemporary = temporary; }
    int32_t SessionID() const { return FSessionID; }
    void SetSessionID(int32_t sessionID) { FSessionID = sessionID; }
    int32_t TableState() const { return FTableState; }
    void SetTableState(int32_t tableState) { FTableState = tableState; }
    // Kept without a caller, these two: a stored flag of the index definition, read and written with it.
    bool NeedRebuild() const { return FNeedRebuild; }
    void SetNeedRebuild(bool needRebuild) { FNeedRebuild = needRebuild; }

private:
    TNEVIndexType FIndexType = itBTree;
    std::vector<std::unique_ptr<TNEVIndexColumn>> FIndexColumns;
    bool FUnique = false;
    bool FPrimary = false;
    int32_t FRootPageNo = -1;
    bool FTemporary = false;
    int32_t FSessionID = -1;
    int32_t FTableState = 0;
    bool FNeedRebuild = false;
};

class TNEVIndexDefs : public TNEVMetaObjectDefs {
public:
    void SaveToStream(TNEVStream& stream) const override;

    // New virtual slots after Clear.
    virtual TNEVIndexDef& GetIndexDef(int32_t index) const;
    virtual void SetIndexDef(int32_t index, std::unique_ptr<TNEVIndexDef> def);

    TNEVIndexDef& AddCreated();
    TNEVIndexDef* GetIndexDefByName(const std::string& name) const {
        return static_cast<TNEVIndexDef*>(GetDefByName(name));
    }
    // The number of indexes that are stored (the non-temporary ones).
    int32_t GetStoredCount() const;

    // The object id of the first index that serves the given columns, or -1.
    // An index qualifies when it has at least as many columns as names,
    // is not a temporary index of another session, and column i matches
    // name i (case-insensitive) and the requests of the lists: "ASC" /
    // "DESC" the column's direction, "CASE" a case-sensitive column (tested
    // only for fields of a character storage type), "NO_CASE" a
    // case-insensitive one. A missing list raises 10389, 10390 or 10391
    // "Nil pointer occured"; lists of other lengths 10276 or 10277.
    int32_t FindIndex(const std::vector<std::string>* fieldNames, const std::vector<std::string>* ascDescList,
                      const TNEVFieldDefs* fieldDefs, int32_t sessionID,
                      const std::vector<std::string>* caseSensitivityList) const;
    bool IsIndexExists(const std::vector<std::string>* fieldNames, const std::vector<std::string>* ascDescList,
                       const TNEVFieldDefs* fieldDefs, int32_t sessionID,
                       const std::vector<std::string>* caseSensitivityList) const {
        return FindIndex(fieldNames, ascDescList, fieldDefs, sessionID, caseSensitivityList) != -1;
    }

protected:
    std::unique_ptr<TNEVMetaObjectDef> CreateDef() const override;
    const char* ClassName() const override { return "TNEVIndexDefs"; }
};
