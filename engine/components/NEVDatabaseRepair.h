#pragma once
// Repair and compaction of a desktop file, and what the command line needs
// of them.
//
// Both copy every table of the file into a new file beside it (the file
// name followed by ".tmp") with the same password, cipher, page size,
// extent size and maximum connections, then put the new file in the old
// one's place. A repair ignores what it cannot copy and writes it into its
// log; a compaction stops at the first error. A repair keeps an untouched
// copy of the damaged file under a backup name that replaces no existing
// file (NEVRepairBackupFileName) and names it in its log.
//
// The members TNEVDatabase::RepairDatabase and CompactDatabase live in
// NEVDatabaseRepair.cpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TNEVFieldDefs;
class TNEVIndexDefs;
class TNEVConstraintDefs;

// One table of a repair: how many records the damaged file's own header
// of the table said it held, and how many reached the new file.
struct TNEVRepairTableCount {
    std::string Table;
    int64_t Stated = -1;  // the record count of the table's most-updated file; -1 when it cannot be read
    int64_t Copied = 0;

    // Records the header counts that the new file lacks (0 when unknown).
    int64_t Missing() const { return Stated > Copied ? Stated - Copied : 0; }
};

// What a repair could not keep: tables left out of the new file, records
// lost, and values copied as null. A repair that lost nothing is complete.
//
// Records lost are counted per table as the larger of what the copy met
// and could not copy (an unreadable stretch of slots counts once, its
// length unknown) and the table's stated record count less the records
// copied: pages cut off or overwritten are not met by the copy at all, so
// only the header tells that their records were there.
struct TNEVRepairLosses {
    std::vector<std::string> Tables;  // left out, or cut short where the rest could not be read
    std::vector<TNEVRepairTableCount> Counts;  // every table the file lists, in its order
    int64_t Records = 0;
    int64_t Values = 0;

    bool None() const { return Tables.empty() && Records == 0 && Values == 0; }
    // One line: "tables left out or cut short: BParty; records lost: 3 (BParty: 57 of 60 copied);
    // values set to null: 2"; the parenthesis lists the tables whose header counts more than was copied.
    std::string Summary() const;
};

// The definitions a table of the file is known to have (the caller's
// template), asked by a repair for a table whose own stored definition
// cannot be read: true, with the three lists filled, for a table of that
// name (compared as table names are, ignoring case). The engine knows no
// schema; whoever repairs a file of a known schema supplies this.
using TNEVKnownTableDefinitions = std::function<bool(const std::string& tableName, TNEVFieldDefs& fieldDefs,
                                                     TNEVIndexDefs& indexDefs, TNEVConstraintDefs& constraintDefs)>;

// The repair log's texts.
namespace nev_repair_texts {
inline constexpr const char* kNotEnoughSpace =
    "There is not enough free space on drive to perform required operation with the database file.";
inline constexpr const char* kTerminatedByUser = "Terminated by User.";
inline constexpr const char* kUnknownError = "Unknown error";
}  // namespace nev_repair_texts

// "<path>.bak", or else the first of "<path>.1.bak", "<path>.2.bak", ...
// that names no existing file.
std::string NEVRepairBackupFileName(const std::string& path);

// `repair PATH` of the command line: repairs the desktop file at `path`
// (opened with `password`, UTF-8; empty for a clear file) without any
// question or window and returns the repair log. A repair that cannot run
// raises the engine's error (ENEVException, e.g. 30445 for a wrong
// password) or EDatabaseError.
std::string NEVRepairDatabaseFile(const std::string& path, const std::string& password = {});

// The same, also telling what the repair lost (`losses`). With `known`, a
// table without BLOB fields whose stored definition cannot be read is
// rebuilt from its known definition, its records read from the table's
// record pages (found by the table's id in their headers), and the log
// says so.
std::string NEVRepairDatabaseFile(const std::string& path, const std::string& password,
                                  TNEVRepairLosses& losses, const TNEVKnownTableDefinitions& known = {});
