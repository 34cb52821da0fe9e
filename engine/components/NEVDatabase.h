#pragma once
// TNEVDatabase: the database component through which datasets reach a
// database file. It registers with its session under DatabaseName, holds
// one engine session (TNEVLocalSession) while connected, counts the dataset
// openings that hold it and closes every attached dataset when it
// disconnects.
//
// Questions (password, repair, old format, repair log, wait window) go to
// the TNEVDatabaseDialogs given with SetDialogs; without one, or with
// SilentMode, none is asked and each is answered no.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <vector>
#include "engine/components/NEVDatabaseRepair.h"

#include "engine/components/NEVDatabaseDialogs.h"
#include "engine/components/NEVLocalSession.h"

class TNEVSession;
class TNEVDataSet;

// What to tell a user whose password was refused when it has characters
// the single-byte code page cannot hold: the key is derived from the
// password's code-page form, where each of them became '?'. Empty when every
// character fits.
std::string NEVPasswordOutsideCodePageNote(const std::string& utf8Password);

class TNEVDatabase {
public:
    TNEVDatabase();
    ~TNEVDatabase();
    TNEVDatabase(const TNEVDatabase&) = delete;
    TNEVDatabase& operator=(const TNEVDatabase&) = delete;

    // Connecting (when not connected): "Database name missing" for an empty
    // name; the session must exist (20002); "Database file '%s' does not
    // exist"; then the engine session is made and connected, with the
    // repair and password questions; a failure leaves the component
    // disconnected.
    void Open();
    // Notifies the session, closes every attached dataset, disconnects.
    void Close();
    bool Connected() const { return FHandle != nullptr; }

    // "Cannot perform this operation on an open database" while connected;
    // "Duplicate database name '%s'" when the session has the name.
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& name);
    // A different path disconnects first.
    const std::string& DatabaseFileName() const { return FDatabaseFileName; }
    void SetDatabaseFileName(const std::string& path);

    bool KeepConnection = true;
    bool Exclusive = false;
    bool ReadOnly = false;
    bool MultiUser = false;
    int32_t MaxConnections = TNEVDiskDatabaseData::kDefaultMaxSessionCount;
    int32_t PageSize = kNEVDefaultPageSize;
    int32_t PageCountInExtent = kNEVDefaultPageCountInExtent;
    TNEVCryptoAlgorithm CryptoAlgorithm = craRijndael_128;
    std::string Password;  // UTF-8; given to the engine in the ANSI code page
    bool Temporary = false;
    bool SilentMode = false;
    bool NoRequestAutoRepair = false;
    bool DisableTempFiles = false;

    // Always "7.94 ".
    static std::string CurrentVersion() { return "7.94 "; }

    // OnPassword(database, continue): true to retry with Password.
    std::function<bool(TNEVDatabase&)> OnPassword;
    // OnNeedRepair(database): true to repair.
    std::function<bool(TNEVDatabase&)> OnNeedRepair;
    // What a repair asks for a table whose stored definition cannot be
    // read (NEVDatabaseRepair.h); none by default.
    TNEVKnownTableDefinitions KnownTableDefinitions;
    // OnRepairProgress(database, percent): false asks the repair to stop.
    // When set, no wait window is shown.
    std::function<bool(TNEVDatabase&, int)> OnRepairProgress;
    void SetDialogs(TNEVDatabaseDialogs* dialogs) { LDialogs = dialogs; }

    // Closes the attached query datasets, then the others from the last to the first.
    void CloseDataSets();
    // Names of the file's tables; connects and disconnects around it when
    // needed; errors give an empty list.
    std::vector<std::string> GetTablesList();
    bool TableExists(const std::string& tableName);

    // "Database is already within a transaction" / "Cannot perform this
    // operation on a closed database".
    void StartTransaction();
    void Commit(bool doFlushBuffers = true);
    void Rollback();
    bool InTransaction() const;
    // Bytes of pages the open transaction has changed and not committed yet
    // (0 outside a transaction or while disconnected).
    uint64_t UncommittedBytes() const;
    // The byte budget of the open file's page cache, uncommitted pages
    // included (nothing while disconnected; the file's next opening starts
    // from the default).
    void SetPageCacheBytes(uint64_t bytes);

    // Creates the file with the component's settings; the component stays
    // disconnected. "Cannot perform this operation on an open database".
    void CreateDatabase();
    void DeleteDatabase();
    // Gives the file a new name (the component then names it too).
    void RenameDatabase(const std::string& newFileName);
    // Gives the file's unused pages at its end back to the file system.
    void TruncateDatabase();
    // Copies every table into a new file ("<file>.tmp") with errors ignored
    // and logged, and puts it in place of the file; the damaged file is kept
    // under a backup name. Returns the log. 20303 without room on the drive;
    // a copy that was stopped raises with the log (NEVDatabaseRepair.h).
    std::string RepairDatabase();
    // What the last repair of this component lost (nothing after a compaction).
    const TNEVRepairLosses& LastRepairLosses() const { return FRepairLosses; }
    // The same copy without ignoring errors; fails unless nothing was lost.
    void CompactDatabase();
    void FlushBuffers();

    // The engine session; nullptr while disconnected.
    TNEVLocalSession* Handle() const { return FHandle.get(); }
    TNEVSession* Session() const { return LSession; }

    // Dataset attach and detach (TNEVDataSet calls these).
    void AttachDataSet(TNEVDataSet& dataSet);
    void DetachDataSet(TNEVDataSet& dataSet);
    const std::vector<TNEVDataSet*>& DataSets() const { return FDataSets; }
    int32_t RefCount() const { return FRefCount; }
    // True while Close runs (its datasets are being closed).
    bool Closing() const { return FClosing; }
    void AddRef() { ++FRefCount; }
    void Release() {
        if (FRefCount > 0) --FRefCount;
    }

private:
    void CheckInactive() const;
    void CheckActive() const;
    // Registers with the session of SessionName (20002 when there is none).
    void Register();
    void Unregister();
    TNEVLocalSessionSettings MakeSettings() const;
    // Connects a new engine session, asking the repair question; a wrong
    // password asks for another one and tries again.
    void ConnectWithQuestions();
    bool AskRepair(bool oldFormat);
    bool AskPassword(bool wrongBefore);
    // The repair the open offers: its log shown, any failure as 20238.
    void RepairOnOpen();
    // Repair (true) or compaction (false) of the disconnected file.
    std::string RebuildFile(bool repair);
    TNEVRepairLosses FRepairLosses;

    std::string FDatabaseName;
    std::string FSessionName;
    std::string FDatabaseFileName;
    std::unique_ptr<TNEVLocalSession> FHandle;
    TNEVSession* LSession = nullptr;
    TNEVDatabaseDialogs* LDialogs = nullptr;
    std::vector<TNEVDataSet*> FDataSets;
    int32_t FRefCount = 0;
    bool FClosing = false;
};
