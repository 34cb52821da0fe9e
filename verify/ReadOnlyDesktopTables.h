#pragma once
// A desktop file opened read-only through the engine's database and table
// components, its tables offered as the conversion's own RecordCursor (so
// values read exactly as the conversion reads them). Nothing is written to
// the file; a second process may hold it open for reading.

#include <memory>
#include <string>
#include <vector>

#include "job/RecordCursor.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVDatabaseDialogs.h"
#include "engine/components/NEVTable.h"

namespace baselift::verify {

// The questions a read-only open may ask: the password of an encrypted file
// only. The repair question is answered no (a damaged file is reported,
// never repaired, by a reader), and no repair window shows.
class PasswordOnlyQuestions : public TNEVDatabaseDialogs {
public:
    explicit PasswordOnlyQuestions(TNEVDatabaseDialogs& user) : user_(user) {}
    bool AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) override {
        return user_.AskPassword(fileName, wrongBefore, password);
    }
    bool AskRepair() override { return false; }
    void ShowOldFormat() override {}
    void ShowRepairLog(const std::string&) override {}
    void ShowWait() override {}
    bool WaitProgress(int) override { return false; }
    void CloseWait() override {}

private:
    TNEVDatabaseDialogs& user_;
};

class ReadOnlyDesktopTables {
public:
    // Opens the file; `dialogs` answers the password question of an
    // encrypted file (nullptr: none is asked, and no other question ever
    // is). Raises the engine's error, e.g. "Database file '...' does not exist".
    ReadOnlyDesktopTables(const std::string& path, TNEVDatabaseDialogs* dialogs);
    ~ReadOnlyDesktopTables();
    ReadOnlyDesktopTables(const ReadOnlyDesktopTables&) = delete;
    ReadOnlyDesktopTables& operator=(const ReadOnlyDesktopTables&) = delete;

    // The table in the order of `index`; owned until destruction.
    TNEVTable& Table(const std::string& table, const std::string& index);
    RecordCursor& Cursor(TNEVTable& table);

private:
    std::unique_ptr<PasswordOnlyQuestions> FQuestions;
    std::unique_ptr<TNEVDatabase> FDatabase;
    std::vector<std::unique_ptr<TNEVTable>> FTables;
    std::vector<std::unique_ptr<RecordCursor>> FCursors;
};

}  // namespace baselift::verify
