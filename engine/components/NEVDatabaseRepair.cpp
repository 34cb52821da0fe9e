#include "engine/components/NEVDatabaseRepair.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVLocalBLOBStream.h"
#include "engine/components/NEVLocalCursor.h"
#include "engine/components/NEVSession.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVVariant.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordIndex.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/SmallRecordPage.h"
#include "engine/tables/TablesDatabaseData.h"
#include "platform/DiskFull.h"
#include "platform/DurableFile.h"
#include "platform/HeldFile.h"
#include "platform/SecretMemory.h"
#include "platform/SystemInfo.h"
#include "platform/FilePath.h"
#include "platform/OsError.h"

namespace {

namespace fs = std::filesystem;

// Consecutive unreadable positions after which the rest of a table is
// given up (more than the slots of any record page).
constexpr int kMaxConsecutiveReadFailures = 8192;
constexpr size_t kBlobCopyChunk = 64 * 1024;

std::atomic<unsigned> gDatabaseNameCounter{0};

// A database name no component of the session uses yet.
std::string FreeDatabaseName(const std::string& sessionName, const std::string& prefix) {
    TNEVSession& session = Sessions().GetSessionByName(sessionName);
    for (;;) {
        const std::string name = prefix + std::to_string(++gDatabaseNameCounter);
        if (!session.FindDatabase(name)) return name;
    }
}

std::string Quoted(const std::string& tableName) { return "\"" + tableName + "\""; }

// A write to the new file that found no room (a full disk, a quota, a size
// limit): no record's fault, so it ends the repair instead of failing every
// record after it. It keeps the failure's message, kind and codes.
class ENoRoomForRepair : public platform::KindedError {
public:
    explicit ENoRoomForRepair(const TNEVErrorInfo& cause)
        : platform::KindedError(cause.Message, cause.Kind, cause.OSError), FNativeError(cause.NativeError) {}
    std::string NativeCodeText() const override {
        return FNativeError != 0 ? "Native error: " + std::to_string(FNativeError) : std::string();
    }

private:
    int32_t FNativeError;
};

bool IsNoRoom(const TNEVErrorInfo& e) {
    return e.Kind == platform::ErrorKind::IO && platform::IsNoRoomError(e.OSError);
}

// Copies the tables of one open database into another, record by record.
// With errors ignored, a value that cannot be copied becomes null, a record
// that cannot be stored or read is left out, and each is one log line;
// otherwise the first error is logged and stops the copy.
class TNEVTableCopier {
public:
    using Progress = std::function<bool(int percent)>;

    TNEVTableCopier(TNEVDatabase& source, TNEVDatabase& dest, bool ignoreErrors, Progress progress,
                    TNEVKnownTableDefinitions known = {})
        : FSource(source), FDest(dest), FIgnoreErrors(ignoreErrors), FProgress(std::move(progress)),
          FKnown(std::move(known)) {}

    // True when every table was gone through; false when the copy stopped
    // (an error with errors not ignored, or the user asked to stop).
    bool Run() {
        std::vector<std::string> tables;
        FSource.Handle()->DatabaseData()->GetTablesList(tables);
        const int n = int(tables.size());
        for (int i = 0; i < n; ++i) {
            FStart = i * 100 / n;
            FEnd = (i + 1) * 100 / n;
            if (!Report(FStart) || !CopyTable(tables[size_t(i)])) return false;
            if (!Report(FEnd)) return false;
        }
        return true;
    }

    const std::string& Log() const { return FLog; }
    const TNEVRepairLosses& Losses() const { return FLosses; }

private:
    bool Report(int percent) {
        if (!FProgress || FProgress(percent)) return true;
        FLog += nev_repair_texts::kTerminatedByUser;
        FLog += "\n";
        return false;
    }

    // Logs one error; true when the copy goes on.
    bool Failed(const std::string& line) {
        FLog += line + "\n";
        return FIgnoreErrors;
    }

    static std::string Prefix(const std::string& table, int64_t recNo) {
        return "Error copying table " + Quoted(table) + ". Record #" + std::to_string(recNo);
    }

    // Copies one table and weighs what reached the new file against the
    // record count the table's header states.
    bool CopyTable(const std::string& table) {
        TNEVRepairTableCount count{table, StatedRecordCount(table), 0};
        const int64_t metBefore = FLosses.Records;
        FCopied = 0;
        const bool goOn = CopyTableContent(table);
        count.Copied = FCopied;
        const int64_t met = FLosses.Records - metBefore;
        if (count.Missing() > met) FLosses.Records += count.Missing() - met;
        // A table that holds fewer records than its header counts was cut short.
        if (count.Missing() > 0 &&
            std::find(FLosses.Tables.begin(), FLosses.Tables.end(), table) == FLosses.Tables.end())
            FLosses.Tables.push_back(table);
        if (count.Missing() > 0 && FIgnoreErrors)
            FLog += "Table " + Quoted(table) + ": " + std::to_string(count.Copied) + " of the " +
                    std::to_string(count.Stated) + " records its header counts were copied; " +
                    std::to_string(count.Missing()) + " are lost.\n";
        FLosses.Counts.push_back(std::move(count));
        return goOn;
    }

    // The record count the table's most-updated file states, read by a
    // plain open (a repairing open replaces it with the count of the
    // readable pages); -1 when the table cannot be opened so.
    int64_t StatedRecordCount(const std::string& table) {
        try {
            TNEVCursorSettings settings;
            settings.Exclusive = true;
            TNEVLocalCursor cursor(FSource.Handle(), table, settings);
            cursor.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
            const int64_t stated = cursor.GetRecordCount();
            cursor.CloseTable();
            return stated;
        } catch (const std::exception&) {
            return -1;
        }
    }

    bool CopyTableContent(const std::string& table) {
        // Opening the table for repair rebuilds its record page index when
        // that does not add up with the table's record count.
        TNEVFieldDefs fieldDefs;
        TNEVIndexDefs indexDefs;
        TNEVConstraintDefs constraintDefs;
        try {
            TNEVCursorSettings settings;
            settings.Exclusive = true;
            settings.Repairing = true;
            TNEVLocalCursor probe(FSource.Handle(), table, settings);
            probe.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
            probe.InternalInitFieldDefs();
            fieldDefs.Assign(*probe.FFieldDefs);
            indexDefs.Assign(probe.GetIndexDefs());
            constraintDefs.Assign(*probe.FConstraintDefs);
            probe.CloseTable();
            TNEVCursorSettings create;
            create.Exclusive = true;
            TNEVLocalCursor(FDest.Handle(), table, create).CreateTable(fieldDefs, indexDefs, constraintDefs);
        } catch (const std::exception& e) {
            if (IsNoRoom(TNEVErrorInfo::Of(e))) throw;
            if (const std::optional<bool> rebuilt = RebuildFromKnownDefinition(table, e.what())) return *rebuilt;
            FLosses.Tables.push_back(table);
            return Failed("Error copying table " + Quoted(table) + ": " + e.what());
        }
        try {
            return CopyRecords(table);
        } catch (const std::exception& e) {
            if (IsNoRoom(TNEVErrorInfo::Of(e))) throw;
            FLosses.Tables.push_back(table);
            return Failed("Error copying table " + Quoted(table) + ": " + e.what());
        }
    }

    // Record buffers of a cursor, freed with it.
    struct CursorBuffer {
        TNEVLocalCursor& cursor;
        uint8_t* buffer;
        explicit CursorBuffer(TNEVLocalCursor& c) : cursor(c), buffer(c.AllocateRecordBuffer()) {}
        ~CursorBuffer() { cursor.FreeRecordBuffer(buffer); }
        CursorBuffer(const CursorBuffer&) = delete;
        CursorBuffer& operator=(const CursorBuffer&) = delete;
    };

    bool CopyRecords(const std::string& table) {
        TNEVCursorSettings settings;
        settings.Exclusive = true;
        TNEVLocalCursor source(FSource.Handle(), table, settings);
        source.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        source.InternalInitFieldDefs();
        TNEVLocalCursor dest(FDest.Handle(), table, settings);
        dest.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        dest.InternalInitFieldDefs();
        CursorBuffer from(source);
        CursorBuffer to(dest);
        source.FCurrentRecordBuffer = from.buffer;
        source.InternalFirst();

        int64_t total = 0;
        try {
            total = source.GetRecordCount();
        } catch (const std::exception&) {
        }
        int64_t recNo = 0;
        int failures = 0;
        bool rebuilt = false;
        // Ids of the records copied, in walk order (ascending: the physical
        // order is page order, then slot order), so that a walk started
        // again after a rebuilt page index copies none of them twice.
        std::vector<uint64_t> copied;
        auto key = [](const TNEVPageItemID& id) { return uint64_t(uint32_t(id.PageNo)) << 16 | id.PageItemNo; };
        for (;;) {
            const TNEVPageItemID before = source.FCurrentRecordID;
            const bool atStart = source.FFirstPosition;
            TNEVGetRecordResult result = grrError;
            std::string error = "the record cannot be read";
            try {
                result = source.GetRecordBuffer(grmNext);
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (result == grrEOF || result == grrBOF)
                return CopyLostSlots(table, recNo, source, from.buffer, dest, to.buffer, copied);
            if (result != grrOK) {
                // One unreadable stretch is one lost record in the log.
                if (failures == 0) {
                    ++recNo;
                    ++FLosses.Records;
                    if (!Failed(Prefix(table, recNo) + " corrupted and skipped.")) return false;
                }
                ++failures;
                const bool firstRebuild = !rebuilt;
                rebuilt = true;  // tried once per table: it reads every page of the file
                if (firstRebuild && RebuildRecordPageIndex(source)) {
                    // The page index now lists the readable pages only; walk again.
                    failures = 0;
                    source.InternalFirst();
                    continue;
                }
                if (atStart || failures >= kMaxConsecutiveReadFailures || before.PageItemNo == UINT16_MAX) {
                    FLosses.Tables.push_back(table);
                    return Failed("Error copying table " + Quoted(table) + ": the rest of the table cannot be read: " +
                                  error);
                }
                // Step past the slot that could not be read.
                source.FCurrentRecordID = before;
                ++source.FCurrentRecordID.PageItemNo;
                source.SetPosition(false, false);
                continue;
            }
            failures = 0;
            const uint64_t id = key(source.FCurrentRecordID);
            if (std::binary_search(copied.begin(), copied.end(), id)) continue;
            if (copied.empty() || id > copied.back()) copied.push_back(id);
            else copied.insert(std::upper_bound(copied.begin(), copied.end(), id), id);
            ++recNo;
            if (!CopyRecord(table, recNo, source, from.buffer, dest, to.buffer)) return false;
            if (total > 0 && FEnd > FStart && recNo % 256 == 0 && recNo <= total &&
                !Report(FStart + int((FEnd - FStart) * recNo / total)))
                return false;
        }
    }

    // A table whose stored definition cannot be read (`why`), rebuilt from
    // its known definition when it has one without BLOB fields: the table
    // is created in the new file with that definition, and its records are
    // read from the record pages of the old file that carry the table's id
    // and that the free-space map marks used, each used slot decoded with
    // the known definition's record layout. Nothing (nullopt) when the
    // table has no known definition or one with BLOB fields (whose values
    // need the table's own BLOB page index); else whether the copy goes on.
    std::optional<bool> RebuildFromKnownDefinition(const std::string& table, const std::string& why) {
        TNEVFieldDefs fieldDefs;
        TNEVIndexDefs indexDefs;
        TNEVConstraintDefs constraintDefs;
        if (!FKnown || !FKnown(table, fieldDefs, indexDefs, constraintDefs) || fieldDefs.GetCount() == 0)
            return std::nullopt;
        for (int32_t f = 0; f < fieldDefs.GetCount(); ++f)
            if (fieldDefs.GetFieldDef(f).IsBlob()) return std::nullopt;
        fieldDefs.RecalcFieldOffsets();
        TNEVTablesDatabaseData& source = *FSource.Handle()->DatabaseData();
        TNEVDiskPageManager& pages = *source.PageManager();
        const int32_t diskSize = fieldDefs.GetDiskRecordBufferSize();
        const int32_t slots = NEVMaxRecordsOnPage(pages.PageDataSize(), diskSize);
        int32_t tableID = -1, locks = -1, mostUpdated = -1, metadata = -1;
        try {
            source.GetTableFromList(table, tableID, locks, mostUpdated, metadata);
            if (slots <= 0) NEVRaise(30903, "The known definition's record does not fit a page");
            TNEVCursorSettings settings;
            settings.Exclusive = true;
            TNEVLocalCursor(FDest.Handle(), table, settings).CreateTable(fieldDefs, indexDefs, constraintDefs);
        } catch (const std::exception& e) {
            if (IsNoRoom(TNEVErrorInfo::Of(e))) throw;
            FLosses.Tables.push_back(table);
            return Failed("Error copying table " + Quoted(table) + ": " + why +
                          "; rebuilding it from its known definition failed: " + e.what());
        }
        FLog += "Table " + Quoted(table) + ": its definition cannot be read (" + why +
                "); it was rebuilt from the template's definition of the table, its records read from its record "
                "pages.\n";

        TNEVCursorSettings settings;
        settings.Exclusive = true;
        TNEVLocalCursor dest(FDest.Handle(), table, settings);
        dest.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        dest.InternalInitFieldDefs();
        CursorBuffer to(dest);
        if (dest.FFieldDefs->GetMemoryRecordBufferSize() != fieldDefs.GetMemoryRecordBufferSize()) {
            FLosses.Tables.push_back(table);
            return Failed("Error copying table " + Quoted(table) + ": the rebuilt table's records differ in size");
        }
        const int32_t sessionID = FSource.Handle()->FSessionID;
        TNEVDatabaseFreeSpaceManager& map = *pages.FreeSpaceManager();
        std::vector<uint8_t> record(static_cast<size_t>(diskSize), 0);
        int64_t recNo = 0;
        const int32_t total = pages.DBHeader()->TotalPageCount;
        for (int32_t pageNo = 1; pageNo < total; ++pageNo) {
            try {
                if (map.IsSystemPage(pageNo) || !map.PFSBitOfPage(pageNo)) continue;
                // The header is never encrypted: read straight from the file
                // before any page is fetched whole.
                TNEVDiskPageHeader header{};
                pages.ReadPageRegion(&header, pageNo, 0, sizeof header);
                if (header.PageType != ptTableRecord || header.ObjectID != tableID) continue;
                TNEVPageGuard page = pages.GetPageGuarded(sessionID, pageNo, true, ptTableRecord);
                const TNEVSmallRecordPage view(page.get(), slots, diskSize);
                for (int32_t slot = 0; slot < slots; ++slot) {
                    if (!view.IsSlotUsed(slot) || !view.ReadSlotBytes(slot, record.data())) continue;
                    ++recNo;
                    if (!InsertRecordBytes(table, recNo, dest, to.buffer, record)) return false;
                }
            } catch (const std::exception& e) {
                if (IsNoRoom(TNEVErrorInfo::Of(e))) throw;
                ++FLosses.Records;
                if (!Failed("Error copying table " + Quoted(table) + ": page " + std::to_string(pageNo) +
                            " cannot be read: " + e.what()))
                    return false;
            }
        }
        return true;
    }

    // Stores one record given in the disk form of a table without BLOB
    // fields (which is also its memory form) into the new table.
    bool InsertRecordBytes(const std::string& table, int64_t recNo, TNEVLocalCursor& dest, uint8_t* to,
                           const std::vector<uint8_t>& record) {
        dest.InternalInitRecord(to, true);
        dest.SetBookmark(to, TNEVPageItemID{-1, 0}, kNEVBookmarkRead);
        dest.FCurrentRecordBuffer = to;
        dest.InternalInsert();
        std::memcpy(to, record.data(), record.size());
        return Post(table, recNo, dest);
    }

    // The records whose slot bit was lost while their bytes survive: a free
    // slot that every index of the table names, each entry's key the key the
    // slot's bytes make. A record deleted as the engine deletes leaves no
    // index entry, so a slot that every index still names held a record
    // when its bit went. Each index is walked once along its leaves; the
    // entries naming records already copied are passed over, so a sound
    // table costs one walk per index and keeps nothing in memory. `copied`
    // holds the ids copied, sorted. With an index that cannot be walked to
    // its end the entries cannot vouch for a record and nothing is added.
    bool CopyLostSlots(const std::string& table, int64_t& recNo, TNEVLocalCursor& source, uint8_t* from,
                       TNEVLocalCursor& dest, uint8_t* to, const std::vector<uint64_t>& copied) {
        TNEVDiskTableData* data = source.FTableData;
        if (!data || !data->IndexManager() || !data->DiskRecordManager()) return true;
        TNEVBaseIndexManager& indexes = *data->IndexManager();
        const int32_t indexCount = indexes.IndexDefs().GetCount();
        if (indexCount == 0) return true;
        auto key = [](const TNEVPageItemID& id) { return uint64_t(uint32_t(id.PageNo)) << 16 | id.PageItemNo; };
        struct Named {
            uint64_t Id;
            int32_t Index;
            std::vector<uint8_t> Key;
            bool operator<(const Named& other) const { return Id < other.Id || (Id == other.Id && Index < other.Index); }
        };
        std::vector<Named> named;  // entries naming records not copied
        std::vector<TNEVBTreeRecordIndex*> trees;
        try {
            source.LockTableData();
            struct Unlock {
                TNEVLocalCursor& c;
                ~Unlock() { c.UnlockTableData(); }
            } unlock{source};
            for (int32_t i = 0; i < indexCount; ++i) {
                auto& tree = static_cast<TNEVBTreeRecordIndex&>(
                    indexes.OpenIndex(indexes.IndexDefs().GetIndexDef(i).ObjectID()));
                trees.push_back(&tree);
                const size_t keySize = size_t(tree.KeyRef().ShortKeySize());
                tree.ForEachLeafEntry(source.SessionID(), [&](const uint8_t* k, const TNEVPageItemID& id) {
                    if (!std::binary_search(copied.begin(), copied.end(), key(id)))
                        named.push_back({key(id), i, std::vector<uint8_t>(k, k + keySize)});
                    return true;
                });
            }
            std::sort(named.begin(), named.end());
            for (size_t at = 0; at < named.size();) {
                size_t end = at;
                while (end < named.size() && named[end].Id == named[at].Id) ++end;
                const TNEVPageItemID id{int32_t(uint32_t(named[at].Id >> 16)), uint16_t(named[at].Id & 0xFFFF)};
                // One entry in each index, or the slot is not vouched for.
                bool vouched = int32_t(end - at) == indexCount;
                for (size_t e = at; vouched && e < end; ++e) vouched = named[e].Index == int32_t(e - at);
                at = end;
                if (!vouched || !data->DiskRecordManager()->ReadFreeSlot(source.SessionID(), id, from)) continue;
                bool keysMatch = true;
                for (size_t e = end - size_t(indexCount); keysMatch && e < end; ++e)
                    keysMatch = trees[size_t(named[e].Index)]->KeyMatchesRecord(source.SessionID(),
                                                                              named[e].Key.data(), from);
                if (!keysMatch) continue;
                source.FCurrentRecordID = id;
                ++recNo;
                FLog += "Table " + Quoted(table) + ": record (" + std::to_string(id.PageNo) + ", " +
                        std::to_string(id.PageItemNo) + ") was kept: its slot was marked free, but its bytes and " +
                        "its entries in all " + std::to_string(indexCount) + " indexes survive.\n";
                if (!CopyRecord(table, recNo, source, from, dest, to)) return false;
            }
        } catch (const std::exception& e) {
            if (IsNoRoom(TNEVErrorInfo::Of(e))) throw;
            // The table's records as the walk found them are copied; a
            // failure here only leaves the lost slots behind.
            FLog += "Table " + Quoted(table) + ": records whose slot was marked free were not looked for: " +
                    e.what() + "\n";
        }
        return true;
    }

    // A new record page index of the pages of the table that can be read,
    // in the source's session; false when even that fails.
    static bool RebuildRecordPageIndex(TNEVLocalCursor& source) {
        if (!source.FTableData || !source.FTableData->DiskRecordManager()) return false;
        try {
            source.LockTableData();
            struct Unlock {
                TNEVLocalCursor& c;
                ~Unlock() { c.UnlockTableData(); }
            } unlock{source};
            source.FTableData->DiskRecordManager()->RebuildRecordPageIndex(source.SessionID());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    static std::vector<uint8_t> ReadBlob(TNEVLocalCursor& source, int32_t fieldNo) {
        TNEVLocalBLOBStream* stream = source.InternalCreateBlobStream(
            {.ToInsert = false, .ToEdit = false, .CanDoGetRecordBuffer = false}, bomRead, fieldNo);
        if (!stream) NEVRaise(30493, "Cannot read the value");
        struct Close {
            TNEVLocalCursor& c;
            int32_t f;
            ~Close() {
                try {
                    c.InternalCloseBLOB(f);
                } catch (...) {
                }
            }
        } close{source, fieldNo};
        std::vector<uint8_t> bytes(size_t(std::max<int64_t>(stream->GetSize(), 0)));
        int64_t done = 0;
        while (done < int64_t(bytes.size())) {
            const int64_t n = stream->Read(bytes.data() + done, int64_t(bytes.size()) - done);
            if (n <= 0) NEVRaise(30494, "The value ends after %d of %d bytes", done, int64_t(bytes.size()));
            done += n;
        }
        return bytes;
    }

    static void WriteBlob(TNEVLocalCursor& dest, int32_t fieldNo, const std::vector<uint8_t>& bytes) {
        TNEVLocalBLOBStream* stream = dest.InternalCreateBlobStream(
            {.ToInsert = true, .ToEdit = false, .CanDoGetRecordBuffer = false}, bomWrite, fieldNo);
        if (!stream) NEVRaise(30495, "Cannot write the value");
        stream->SetSize(0);
        for (size_t at = 0; at < bytes.size();) {
            const int64_t chunk = int64_t(std::min(kBlobCopyChunk, bytes.size() - at));
            if (stream->Write(bytes.data() + at, chunk) != chunk) NEVRaise(30777, "Cannot write the value");
            at += size_t(chunk);
        }
        dest.InternalCloseBLOB(fieldNo);
    }

    bool CopyRecord(const std::string& table, int64_t recNo, TNEVLocalCursor& source, uint8_t* from,
                    TNEVLocalCursor& dest, uint8_t* to) {
        dest.InternalInitRecord(to, true);
        dest.SetBookmark(to, TNEVPageItemID{-1, 0}, kNEVBookmarkRead);
        dest.FCurrentRecordBuffer = to;
        dest.InternalInsert();
        const int32_t fieldCount = source.FFieldDefs->GetCount();
        for (int32_t f = 0; f < fieldCount; ++f) {
            const TNEVFieldDef& def = source.FFieldDefs->GetFieldDef(f);
            try {
                if (NEVIsFieldNull(from, f)) {
                    TNEVVariant none(def.BaseFieldType());
                    if (!def.IsBlob()) dest.SetFieldValue(none, f, to, true);
                    NEVSetFieldNull(to, f, true);
                } else if (def.IsBlob()) {
                    WriteBlob(dest, f, ReadBlob(source, f));
                } else {
                    TNEVVariant value(def.BaseFieldType());
                    source.GetFieldValue(value, f, true);
                    dest.SetFieldValue(value, f, to, true);
                }
            } catch (const std::exception& e) {
                if (IsNoRoom(TNEVErrorInfo::Of(e))) {
                    CancelInsert(dest);
                    throw;
                }
                NEVSetFieldNull(to, f, true);
                ++FLosses.Values;
                if (!Failed(Prefix(table, recNo) + ", field '" + def.Name() +
                            "' was copied with Null value due to error: " + e.what()))
                    return CancelInsert(dest);
            }
        }
        return Post(table, recNo, dest);
    }

    // Posts the record being inserted into the new table; a record that
    // cannot be stored is logged and left out (true: the copy goes on), a
    // full disk ends the repair.
    bool Post(const std::string& table, int64_t recNo, TNEVLocalCursor& dest) {
        std::string error;
        try {
            dest.InternalPost(true);
            if (dest.FErrorCode == coSuccess) {
                ++FCopied;
                return true;
            }
            error = ENEVEngineError::TextOfCode(dest.FErrorCode, dest.FErrorMessage);
            if (IsNoRoom(dest.FErrorCause)) {
                CancelInsert(dest);
                throw ENoRoomForRepair(dest.FErrorCause);
            }
        } catch (const ENoRoomForRepair&) {
            throw;
        } catch (const ENEVEngineError& e) {
            // The record the table could not store (coInsertNotStored), with
            // the failure behind it.
            const TNEVErrorInfo cause{e.Cause(), platform::KindOf(e), e.NativeError(), platform::OSErrorOf(e)};
            if (IsNoRoom(cause)) {
                CancelInsert(dest);
                throw ENoRoomForRepair(cause);
            }
            error = ENEVEngineError::TextOfCode(e.ErrorCode(), e.ErrorMessage());
        } catch (const std::exception& e) {
            if (IsNoRoom(TNEVErrorInfo::Of(e))) {
                CancelInsert(dest);
                throw;
            }
            error = e.what();
        }
        ++FLosses.Records;
        const bool goOn = Failed(Prefix(table, recNo) + " was not imported due to error: " + error);
        CancelInsert(dest);
        return goOn;
    }

    static bool CancelInsert(TNEVLocalCursor& dest) {
        try {
            dest.InternalCancel(true);
        } catch (...) {
        }
        return false;
    }

    TNEVDatabase& FSource;
    TNEVDatabase& FDest;
    bool FIgnoreErrors;
    Progress FProgress;
    TNEVKnownTableDefinitions FKnown;
    std::string FLog;
    TNEVRepairLosses FLosses;
    int64_t FCopied = 0;  // records of the current table stored in the new file
    int FStart = 0;
    int FEnd = 0;
};

// How long a file found unclaimed at the new file's name is watched before
// it is taken for what an earlier repair left: a repair that has just
// created it claims it within this time.
constexpr uint32_t kLeftoverGraceMs = 50;
// Looks at the name before giving up (each a removal, a vanished link or a
// creation that lost to another repair).
constexpr int kClaimAttempts = 20;

// "process 1234 (baselift-cli repair games.bbp)", or what of it is known.
std::string HolderText(const platform::ClaimHolder& holder) {
    if (holder.processId == 0) return "another process";
    std::string text = "process " + std::to_string(holder.processId);
    if (!holder.commandLine.empty()) text += " (" + holder.commandLine + ")";
    return text;
}

// The new file of a rebuild of `path`, created and claimed before anything
// else is touched: a second rebuild of the same file finds it claimed and
// stops (FileClaimedError) having changed nothing; a new file an earlier
// rebuild left behind (killed, or a machine that went down) is replaced,
// and the log says so.
std::unique_ptr<platform::HeldFile> ClaimNewFile(const std::string& path, const std::string& newPath,
                                                 std::string& log) {
    unsigned bits = 0666;
    (void)platform::PermissionBitsOf(path, &bits);
    std::optional<platform::FileIdentity> seen;  // a leftover watched for its grace period
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        std::unique_ptr<platform::HeldFile> held;
        const platform::FileStatus created = platform::HeldFile::CreateNew(newPath, bits, &held);
        if (created.ok()) return held;
        if (!platform::IsAlreadyExistsError(created.code))
            throw EDatabaseError("Cannot create the repaired copy '" + newPath + "' of database file '" + path +
                                     "': " + created.message,
                                 platform::KindOfOSError(created.code), created.code);
        const platform::NameProbe found = platform::ProbeName(newPath);
        using State = platform::NameProbe::State;
        switch (found.state) {
            case State::Free:
                continue;  // gone again: create it
            case State::Claimed:
                throw platform::FileClaimedError("Database file '" + path + "' is being repaired by " +
                                                     HolderText(found.holder) + "; nothing was changed.",
                                                 path, found.holder);
            case State::Leftover:
                if (seen != found.identity) {
                    seen = found.identity;
                    platform::SleepMilliseconds(kLeftoverGraceMs);
                    continue;
                }
                if (platform::RemoveLeftover(newPath, found.identity).ok())
                    log += "A copy left by an earlier repair, '" + newPath + "', was replaced.\n";
                continue;
            default:
                throw EDatabaseError("Cannot create the repaired copy '" + newPath + "' of database file '" + path +
                                         "': " +
                                         (found.state == State::Link       ? "a symbolic link is in its place"
                                          : found.state == State::NotAFile ? "a folder or a device is in its place"
                                          : found.state == State::OtherOwner
                                              ? "a file of another user is in its place"
                                              : found.error.message) +
                                         "; remove it and repair again.",
                                     platform::ErrorKind::IO, platform::kOsErrorExists);
        }
    }
    throw EDatabaseError("Cannot create the repaired copy '" + newPath + "' of database file '" + path +
                             "': its name keeps being taken by another program.",
                         platform::ErrorKind::Locked, platform::kOsErrorExists);
}

// Keeps an untouched copy of `path` under the first of "<path>.bak",
// "<path>.1.bak", ... at which nothing lies when the copy is made (each is
// created exclusively: a copy never replaces a file).
platform::FileStatus KeepBackup(const std::string& path, std::string* backup, platform::FileIdentity* copied) {
    *backup = path + ".bak";
    for (int n = 1;; ++n) {
        const platform::FileStatus st = platform::CopyToNewFile(path, *backup, copied);
        if (!platform::IsAlreadyExistsError(st.code)) return st;
        *backup = path + "." + std::to_string(n) + ".bak";
    }
}

}  // namespace

std::string NEVRepairBackupFileName(const std::string& path) {
    std::error_code ec;
    std::string name = path + ".bak";
    for (int n = 1; fs::exists(fs::symlink_status(platform::FsPath(name), ec)); ++n) name = path + "." + std::to_string(n) + ".bak";
    return name;
}

std::string TNEVDatabase::RebuildFile(bool repair) {
    CheckInactive();
    if (FDatabaseFileName.empty()) throw EDatabaseError("Database file name missing");
    const std::string path = FDatabaseFileName;
    const std::string newPath = path + ".tmp";
    std::error_code ec;
    const uintmax_t size = fs::file_size(platform::FsPath(path), ec);
    if (ec) throw EDatabaseError("Database file '" + path + "' does not exist");
    std::string log;
    const std::unique_ptr<platform::HeldFile> newFile = ClaimNewFile(path, newPath, log);
    // Room for the new file, and for a repair also for the kept copy of the damaged one.
    const fs::space_info space = fs::space(fs::absolute(platform::FsPath(path), ec).parent_path(), ec);
    if (!ec && space.available < (repair ? 2 : 1) * size) {
        (void)newFile->Remove();
        NEVRaise(20303, nev_repair_texts::kNotEnoughSpace);
    }
    const auto removeNewFile = [&newFile] { (void)newFile->Remove(); };

    const bool showWait = !SilentMode && LDialogs && !OnRepairProgress;
    struct Wait {
        TNEVDatabaseDialogs* dialogs;
        ~Wait() {
            if (dialogs) dialogs->CloseWait();
        }
    } wait{showWait ? LDialogs : nullptr};
    if (showWait) LDialogs->ShowWait();
    TNEVDatabaseDialogs* dialogs = showWait ? LDialogs : nullptr;
    auto progress = [this, dialogs](int percent) {
        if (OnRepairProgress) return OnRepairProgress(*this, percent);
        return dialogs ? dialogs->WaitProgress(percent) : true;
    };

    // An untouched copy of the damaged file first: opening it for repair
    // may already rewrite pages of it.
    std::string backup;
    platform::FileIdentity backupFile;
    const auto removeBackup = [&] { (void)platform::RemoveLeftover(backup, backupFile); };
    if (repair) {
        // The damaged file is touched only once its copy is whole and on
        // the disk: a copy cut short (a full disk, a file-size limit) would
        // leave nothing to go back to.
        const platform::FileStatus copied = KeepBackup(path, &backup, &backupFile);
        if (!copied.ok()) {
            removeNewFile();
            throw EDatabaseError("Cannot keep a copy of database file '" + path + "' as '" + backup +
                                     "': " + platform::NoRoomText(copied.code),
                                 platform::KindOfOSError(copied.code), copied.code);
        }
        std::error_code sizeError;
        if (fs::file_size(platform::FsPath(backup), sizeError) != size || sizeError) {
            removeBackup();
            removeNewFile();
            throw EDatabaseError("Cannot keep a copy of database file '" + path + "' as '" + backup +
                                     "': the copy is incomplete (the file changed while it was copied)",
                                 platform::ErrorKind::IO, 0);
        }
    }

    bool completed = false;
    bool sourceOpened = false;
    FRepairLosses = {};
    try {
        TNEVDatabase dest;
        dest.SetSessionName(FSessionName);
        dest.SetDatabaseName(FreeDatabaseName(FSessionName, "TempDatabase"));
        dest.SetDatabaseFileName(newPath);
        dest.Password = Password;
        dest.CryptoAlgorithm = CryptoAlgorithm;
        dest.PageSize = PageSize;
        dest.PageCountInExtent = PageCountInExtent;
        dest.MaxConnections = MaxConnections;
        dest.SilentMode = true;

        TNEVDatabase source;
        source.SetSessionName(FSessionName);
        source.SetDatabaseName(FreeDatabaseName(FSessionName, "RepairSource"));
        source.SetDatabaseFileName(path);
        source.Password = Password;
        source.MaxConnections = MaxConnections;
        source.Exclusive = true;
        source.SilentMode = true;
        source.NoRequestAutoRepair = true;
        source.Open();
        sourceOpened = true;
        // The settings of the new file are the old file's own.
        dest.CryptoAlgorithm = source.CryptoAlgorithm;
        dest.PageSize = source.PageSize;
        dest.PageCountInExtent = source.PageCountInExtent;
        dest.MaxConnections = source.MaxConnections;
        source.Handle()->DatabaseData()->SetSuppressDBHeaderErrors(true);

        dest.CreateDatabase();
        dest.Open();
        TNEVTableCopier copier(source, dest, repair, progress, repair ? KnownTableDefinitions : nullptr);
        completed = copier.Run();
        log += copier.Log();
        if (repair) FRepairLosses = copier.Losses();
        if (completed) dest.Handle()->DatabaseData()->TruncateDatabase();
        source.Close();
        dest.Close();
    } catch (const std::exception& e) {
        removeNewFile();
        // Once opened for repair the file may have been changed: its copy stays.
        if (!repair || !sourceOpened) {
            if (repair) removeBackup();
            throw;
        }
        const int osError = platform::OSErrorOf(e);
        if (platform::KindOf(e) == platform::ErrorKind::IO && platform::IsNoRoomError(osError)) {
            // The reason and the file, not the write's own account of it
            // (offsets, sizes, the system's text once more).
            const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
            const std::string code = kinded ? kinded->NativeCodeText() : std::string();
            throw ENEVException(30496,
                                "Repair of database file '%s' failed: its repaired copy '%s' cannot be written: "
                                "%s%s.\nThe damaged database file is kept unchanged as '%s'.",
                                path, newPath, platform::NoRoomText(osError), code.empty() ? code : "; " + code,
                                backup)
                .WithKind(platform::ErrorKind::IO, osError);
        }
        throw ENEVException(30778,
                            "Repair of database file '%s' failed: %s\nThe damaged database file is kept unchanged as "
                            "'%s'.",
                            path, e.what(), backup)
            .WithKind(platform::KindOf(e), osError);
    } catch (...) {
        removeNewFile();
        if (repair && !sourceOpened) removeBackup();
        throw;
    }

    const bool succeeded = completed && (repair || log.empty());
    if (!succeeded) {
        removeNewFile();
        if (repair) log += "The damaged database file is kept unchanged as '" + backup + "'.\n";
        if (log.empty()) log = nev_repair_texts::kUnknownError;
        NEVRaise(repair ? 30496 : 30497, "%s of database file '%s' failed:\n%s", repair ? "Repair" : "Compaction",
                 path, log);
    }
    // One rename replaces the old file: there is no moment without a file
    // under its name. The new file has had the old one's permission bits
    // from its first byte (a file others may not read stays so; a
    // read-only file stays read-only), and it is renamed only while its
    // name still leads to it.
    platform::FileStatus placed = newFile->Flush();
    if (placed.ok()) placed = newFile->PutInPlaceOf(path);
    if (!placed.ok()) {
        if (newFile->Path() == newPath) removeNewFile();  // not moved: nothing of it is kept
        throw EDatabaseError("Cannot replace database file '" + path + "' with its repaired copy '" + newPath +
                                 "': " + placed.message,
                             platform::KindOfOSError(placed.code), placed.code);
    }
    if (repair && !FRepairLosses.None())
        log += "The repair lost data (" + FRepairLosses.Summary() + "); the damaged database file is kept.\n";
    if (repair) log += "The damaged database file is kept as '" + backup + "'.\n";
    return log;
}

std::string TNEVDatabase::RepairDatabase() { return RebuildFile(true); }

void TNEVDatabase::CompactDatabase() { (void)RebuildFile(false); }

std::string TNEVRepairLosses::Summary() const {
    std::string tables;
    for (const std::string& t : Tables) tables += (tables.empty() ? "" : ", ") + t;
    std::string cutShort;
    for (const TNEVRepairTableCount& c : Counts)
        if (c.Missing() > 0)
            cutShort += (cutShort.empty() ? " (" : ", ") + c.Table + ": " + std::to_string(c.Copied) + " of " +
                      std::to_string(c.Stated) + " copied";
    if (!cutShort.empty()) cutShort += ")";
    return "tables left out or cut short: " + (tables.empty() ? std::string("none") : tables) +
           "; records lost: " + std::to_string(Records) + cutShort + "; values set to null: " + std::to_string(Values);
}

std::string NEVRepairDatabaseFile(const std::string& path, const std::string& password) {
    TNEVRepairLosses losses;
    return NEVRepairDatabaseFile(path, password, losses);
}

std::string NEVRepairDatabaseFile(const std::string& path, const std::string& password,
                                  TNEVRepairLosses& losses, const TNEVKnownTableDefinitions& known) {
    TNEVDatabase db;
    db.KnownTableDefinitions = known;
    db.SetSessionName("Default");
    db.SetDatabaseName(FreeDatabaseName("Default", "RepairTarget"));
    db.SetDatabaseFileName(path);
    platform::AppendSecret(db.Password, password);  // wiped with db
    db.SilentMode = true;
    std::string log = db.RepairDatabase();
    losses = db.LastRepairLosses();
    return log;
}
