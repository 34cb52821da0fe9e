#pragma once
// The desktop edition's schema: eight tables of the engine database file.
// Declared types are given by their SQL names of the engine's data type table
// ("CARDINAL", "WIDECHAR", ...) so that this folder needs no engine header;
// the engine maps them to its declared and storage types when it creates the
// tables. The odd spellings "IndexEwentName" (mobile) and "Indexcode"
// (desktop Site) are the editions' own and must stay.

#include <cstdint>
#include <string_view>
#include <vector>

namespace schema {

struct DesktopField {
    std::string_view name;
    std::string_view sqlType;  // a name of the engine's data type table
    uint32_t size;             // characters for text types, 0 where the type has no size
};

struct DesktopIndex {
    std::string_view name;
    std::string_view field;  // one ascending field
    bool unique;             // a unique index brings the constraint "C_Unique$<field>"
};

struct DesktopTable {
    std::string_view name;
    std::vector<DesktopField> fields;
    std::vector<DesktopIndex> indexes;
};

// Settings every field and index of the shipped template has.
struct DesktopDefaults {
    static constexpr uint32_t kBlobBlockSize = 102400;  // BLOB fields, uncompressed
    static constexpr int64_t kAutoincIncrement = 1;
    static constexpr int64_t kAutoincInitial = 0;
    static constexpr int64_t kAutoincMin = 0;
    static constexpr int64_t kAutoincMax = 9223372036854775807LL;
    static constexpr uint32_t kIndexMaxIndexedSize = 20;
    static constexpr bool kIndexCaseSensitive = true;
};

// Settings of the shipped empty desktop file.
struct DesktopFileSettings {
    static constexpr uint32_t kPageSize = 4056;
    static constexpr uint32_t kPagesPerExtent = 8;
    static constexpr uint32_t kMaxConnections = 1;
};

// The eight tables in creation order: BParty, Dubl, Event, me_name,
// mp_name, ms_name, p_name, Site.
const std::vector<DesktopTable>& DesktopTables();

}  // namespace schema
