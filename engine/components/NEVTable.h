#pragma once
// TNEVTable: the table component. It opens one stored table of its
// database by name, in the order of a chosen index (IndexName, or the index
// that serves IndexFieldNames; none keeps the cursor's default order), and
// creates tables from its advanced definitions.

#include <string>
#include <vector>

#include "engine/components/NEVAdvDefs.h"
#include "engine/components/NEVDataSet.h"

class TNEVTable : public TNEVDataSet {
public:
    TNEVTable();
    ~TNEVTable() override;

    // Only while closed.
    const std::string& TableName() const { return FTableName; }
    void SetTableName(const std::string& name);
    // Changing the order while open settles pending changes, selects the
    // index on the cursor and goes to the first record.
    const std::string& IndexName() const { return FIndexName; }
    void SetIndexName(const std::string& name);
    const std::string& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const std::string& names);  // separated by ';'

    bool Exclusive = false;
    bool Temporary = false;
    bool DisableTempFiles = false;

    TNEVAdvFieldDefs AdvFieldDefs;
    TNEVAdvIndexDefs AdvIndexDefs;

    // Key search in the current index: the first record whose leading
    // index columns equal the values (one per column, from the first);
    // false, and the current record unchanged, when there is none.
    bool FindKey(const std::vector<const TNEVVariant*>& keyValues);
    // Restricts the table to the records whose leading index columns lie
    // between the two value lists (both ends included), then goes to the
    // first of them; CancelRange lifts it.
    void SetRange(const std::vector<const TNEVVariant*>& startValues,
                  const std::vector<const TNEVVariant*>& endValues);
    void CancelRange();

    // Creates the table from AdvFieldDefs and AdvIndexDefs (a unique index
    // brings its unique constraint "C_Unique$<field>"). The table must be
    // closed; not inside a transaction (20182).
    void CreateTable();
    bool Exists();
    void DeleteTable();
    void EmptyTable();
    int64_t LastAutoincValue(const std::string& fieldName);

protected:
    std::unique_ptr<TNEVCursor> CreateHandle() override;
    void SelectOrder() override;

private:
    void CheckInactive() const;
    std::unique_ptr<TNEVCursor> MakeCursor(bool exclusive);
    // Fills a key buffer from values of the current index's leading columns
    // (20019 for more values than the index has columns).
    void FillKey(uint8_t* key, const std::vector<const TNEVVariant*>& values);

    std::string FTableName;
    std::string FIndexName;
    std::string FIndexFieldNames;
};
