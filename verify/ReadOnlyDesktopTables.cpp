#include "verify/ReadOnlyDesktopTables.h"

#include <atomic>

#include "desktop/EngineDesktopStore.h"

namespace baselift::verify {
namespace {

// A process-unique database name: the window's store may be registered
// under its own name in the same session while a verification runs.
std::string VerifyDatabaseName() {
    static std::atomic<int> counter{0};
    return "baselift_verify_" + std::to_string(++counter);
}

}  // namespace

ReadOnlyDesktopTables::ReadOnlyDesktopTables(const std::string& path, TNEVDatabaseDialogs* dialogs)
    : FQuestions(dialogs ? std::make_unique<PasswordOnlyQuestions>(*dialogs) : nullptr),
      FDatabase(std::make_unique<TNEVDatabase>()) {
    FDatabase->SetSessionName(EngineDesktopStore::kSessionName);
    FDatabase->SetDatabaseName(VerifyDatabaseName());
    FDatabase->SetDatabaseFileName(path);
    FDatabase->Exclusive = false;
    FDatabase->MultiUser = false;
    FDatabase->ReadOnly = true;
    FDatabase->SetDialogs(FQuestions.get());
    FDatabase->SilentMode = FQuestions == nullptr;
    FDatabase->Open();
}

ReadOnlyDesktopTables::~ReadOnlyDesktopTables() {
    FCursors.clear();
    FTables.clear();
    try {
        FDatabase->Close();
    } catch (...) {
        // Closing a read-only file writes nothing that could be lost.
    }
}

TNEVTable& ReadOnlyDesktopTables::Table(const std::string& table, const std::string& index) {
    auto t = std::make_unique<TNEVTable>();
    t->DatabaseName = FDatabase->DatabaseName();
    t->SessionName = EngineDesktopStore::kSessionName;
    t->SetTableName(table);
    if (!index.empty()) t->SetIndexName(index);
    t->Open();
    FTables.push_back(std::move(t));
    return *FTables.back();
}

RecordCursor& ReadOnlyDesktopTables::Cursor(TNEVTable& table) {
    FCursors.push_back(std::make_unique<EngineTableCursor>(table));
    return *FCursors.back();
}

}  // namespace baselift::verify
