/*
 * Keeps the field and index definitions of a table component in ordered lists and converts them to
 * and from the engine's stored definitions. AssignFrom replaces the list with what the engine
 * holds, and the To... methods clear the engine's list and rebuild it in the same order. Names are
 * compared with NEVSameName, so lookup and deletion follow one rule.
 */
#include "engine/components/NEVAdvDefs.h"

#include <algorithm>

#include "engine/components/NEVNames.h"

// Searches in list order and returns the first match, or null. The pointer leads into the vector,
// so adding or deleting a definition can invalidate it.
template <typename T>
const T* TNEVAdvDefs<T>::Find(const std::string& name) const {
    for (const T& item : FItems)
        if (NEVSameName(item.Name, name)) return &item;
    return nullptr;
}

// Removes the first match only; the definitions behind it move down one position.
template <typename T>
bool TNEVAdvDefs<T>::Delete(const std::string& name) {
    const auto it = std::find_if(FItems.begin(), FItems.end(),
                                 [&](const T& item) { return NEVSameName(item.Name, name); });
    if (it == FItems.end()) return false;
    FItems.erase(it);
    return true;
}

// The template bodies live in this source file, so each element type used elsewhere needs an
// instantiation here, or its Find and Delete fail to link.
template class TNEVAdvDefs<TNEVAdvFieldDef>;
template class TNEVAdvDefs<TNEVAdvIndexDef>;

// The reference returned is good only until the next definition is added, as the vector may then
// move its items.
TNEVAdvFieldDef& TNEVAdvFieldDefs::AddFieldDef(const std::string& name, TNEVAdvancedFieldType type,
                                               int32_t size, bool required) {
    TNEVAdvFieldDef def;
    def.Name = name;
    def.FieldType = type;
    def.Size = size;
    def.Required = required;
    return Add(std::move(def));
}

void TNEVAdvFieldDefs::AssignFrom(const TNEVFieldDefs& fieldDefs) {
    Clear();
    for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
        const TNEVFieldDef& f = fieldDefs.GetFieldDef(i);
        TNEVAdvFieldDef& def = AddFieldDef(f.Name(), f.AdvancedFieldType(), f.FieldSize());
        def.BLOBCompressionAlgorithm = f.BLOBCompressionAlgorithm();
        def.BLOBCompressionMode = f.BLOBCompressionMode();
        def.BLOBBlockSize = f.BLOBBlockSize();
        def.AutoincIncrement = f.AutoincIncrement();
        def.AutoincInitialValue = f.AutoincInitialValue();
        def.AutoincMinValue = f.AutoincMinValue();
        def.AutoincMaxValue = f.AutoincMaxValue();
        def.AutoincCycled = f.AutoincCycled();
        // The default is copied into a variant of its own, so the definition does not depend on
        // the lifetime of fieldDefs. A null default leaves the pointer empty, which ToFieldDefs
        // reads as no default.
        if (!f.DefaultValue().IsNull()) {
            auto value = std::make_shared<TNEVVariant>();
            value->Assign(f.DefaultValue(), true);
            def.DefaultValue = std::move(value);
        }
    }
}

void TNEVAdvFieldDefs::ToFieldDefs(TNEVFieldDefs& fieldDefs) const {
    fieldDefs.Clear();
    for (const TNEVAdvFieldDef& def : *this) {
        TNEVFieldDef& f = fieldDefs.AddCreated();
        f.SetName(def.Name);
        // The type has to be set before IsBlob is asked, since the BLOB settings are passed on
        // only for BLOB fields.
        f.SetFieldDefDataType(def.FieldType, def.Size);
        if (f.IsBlob())
            f.SetBLOBCompression(def.BLOBCompressionAlgorithm, def.BLOBCompressionMode, def.BLOBBlockSize);
        f.SetAutoinc(def.AutoincIncrement, def.AutoincInitialValue, def.AutoincMinValue, def.AutoincMaxValue,
                     def.AutoincCycled);
        if (def.DefaultValue) f.SetDefaultValue(*def.DefaultValue);
    }
    // Done once after the loop, when all the fields and their sizes are known.
    fieldDefs.RecalcFieldOffsets();
}

TNEVAdvIndexDef& TNEVAdvIndexDefs::AddIndexDef(const std::string& name,
                                               const std::vector<std::string>& fields, bool unique,
                                               bool caseInsensitive) {
    TNEVAdvIndexDef def;
    def.Name = name;
    // Every column is ascending and shares the one caseInsensitive flag; mixed columns have to be
    // set on the returned definition.
    for (const std::string& field : fields)
        def.Fields.push_back({field, false, caseInsensitive, kNEVDefaultMaxIndexedSize});
    def.Unique = unique;
    return Add(std::move(def));
}

void TNEVAdvIndexDefs::AssignFrom(const TNEVIndexDefs& indexDefs) {
    Clear();
    for (int32_t i = 0; i < indexDefs.GetCount(); ++i) {
        const TNEVIndexDef& index = indexDefs.GetIndexDef(i);
        // Temporary indexes are left out, so positions can differ from the source: if the second
        // of three is temporary, the third becomes item 1 here.
        if (index.Temporary()) continue;
        TNEVAdvIndexDef def;
        def.Name = index.Name();
        for (int32_t c = 0; c < index.ColumnCount(); ++c) {
            const TNEVIndexColumn& col = index.Column(c);
            def.Fields.push_back(
                {col.FFieldName, col.FDescending, col.FCaseInsensitive, col.FMaxIndexedSize});
        }
        def.Unique = index.Unique();
        def.Primary = index.Primary();
        Add(std::move(def));
    }
}

// Columns are added in list order, which is the order AssignFrom read them in.
void TNEVAdvIndexDefs::ToIndexDefs(TNEVIndexDefs& indexDefs) const {
    indexDefs.Clear();
    for (const TNEVAdvIndexDef& def : *this) {
        TNEVIndexDef& index = indexDefs.AddCreated();
        index.SetName(def.Name);
        for (const TNEVAdvIndexColumn& col : def.Fields)
            index.AddColumn(col.FieldName, col.Descending, col.CaseInsensitive, col.MaxIndexedSize);
        index.SetUnique(def.Unique);
        index.SetPrimary(def.Primary);
    }
}
