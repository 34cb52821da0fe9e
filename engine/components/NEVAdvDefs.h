#pragma once
// TNEVAdvFieldDefs / TNEVAdvIndexDefs: the engine's own field and index
// definitions that a table component carries beside the dataset's: the
// declared type, size, BLOB, autoincrement and default settings of each
// field, and the columns and options of each index. They are filled from
// the cursor's definitions when a table opens and feed CreateTable.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/NEVCompression.h"
#include "engine/foundation/NEVTypes.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/IndexDef.h"

struct TNEVAdvFieldDef {
    std::string Name;
    TNEVAdvancedFieldType FieldType = aftUnknown;
    int32_t Size = 0;
    bool Required = false;
    uint8_t BLOBCompressionAlgorithm = acaNone;
    uint8_t BLOBCompressionMode = 0;
    int32_t BLOBBlockSize = kNEVDefaultBlobBlockSize;
    int64_t AutoincIncrement = 1;
    int64_t AutoincInitialValue = 0;
    int64_t AutoincMinValue = 0;
    int64_t AutoincMaxValue = INT64_MAX;
    bool AutoincCycled = false;
    // The value a new record gets; nullptr for none.
    std::shared_ptr<const TNEVVariant> DefaultValue;
};

struct TNEVAdvIndexColumn {
    std::string FieldName;
    bool Descending = false;
    bool CaseInsensitive = false;
    int32_t MaxIndexedSize = kNEVDefaultMaxIndexedSize;
};

struct TNEVAdvIndexDef {
    std::string Name;
    std::vector<TNEVAdvIndexColumn> Fields;
    bool Unique = false;
    bool Primary = false;
};

// An ordered collection with lookup by name (case-insensitive).
template <typename T>
class TNEVAdvDefs {
public:
    T& Add(T def = {}) {
        FItems.push_back(std::move(def));
        return FItems.back();
    }
    const T* Find(const std::string& name) const;
    bool Delete(const std::string& name);
    void Clear() { FItems.clear(); }
    void Assign(const TNEVAdvDefs& source) { FItems = source.FItems; }
    int32_t Count() const { return int32_t(FItems.size()); }
    T& operator[](int32_t index) { return FItems.at(size_t(index)); }
    const T& operator[](int32_t index) const { return FItems.at(size_t(index)); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<T> FItems;
};

class TNEVAdvFieldDefs : public TNEVAdvDefs<TNEVAdvFieldDef> {
public:
    TNEVAdvFieldDef& AddFieldDef(const std::string& name, TNEVAdvancedFieldType type, int32_t size = 0,
                                 bool required = false);
    // From / to the engine's stored definitions.
    void AssignFrom(const TNEVFieldDefs& fieldDefs);
    void ToFieldDefs(TNEVFieldDefs& fieldDefs) const;
};

class TNEVAdvIndexDefs : public TNEVAdvDefs<TNEVAdvIndexDef> {
public:
    TNEVAdvIndexDef& AddIndexDef(const std::string& name, const std::vector<std::string>& fields,
                                 bool unique = false, bool caseInsensitive = false);
    void AssignFrom(const TNEVIndexDefs& indexDefs);
    void ToIndexDefs(TNEVIndexDefs& indexDefs) const;
};
