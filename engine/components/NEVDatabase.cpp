/*
 * Connects the component to a database file and carries out the work that needs the file open or
 * closed. Opening registers with the named session, builds engine settings from the component's
 * properties and retries the connection while password or repair questions are answered. The
 * engine session becomes the handle only once it has connected, and the presence of that handle is
 * the whole test for being connected. Property setters and file operations insist on the
 * disconnected state or bring it about, while transactions and flushing need the connected one.
 * Opening, closing, creating and truncating run under one recursive lock shared through the
 * session list.
 */
#include "engine/components/NEVDatabase.h"

#include <algorithm>
#include <filesystem>

#include "engine/components/NEVDataSet.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVSession.h"
#include "engine/foundation/NEVExcept.h"
#include "platform/AnsiCodePage.h"
#include "platform/SecretMemory.h"
#include "platform/FilePath.h"

namespace {
using SessionGuard = std::lock_guard<std::recursive_mutex>;

constexpr const char* kOpenDatabaseMessage = "Cannot perform this operation on an open database";
constexpr const char* kClosedDatabaseMessage = "Cannot perform this operation on a closed database";
// Native error code that sets a refused password apart from other connection failures; no other
// code leads to a password question.
constexpr int32_t kWrongPasswordCode = 30445;
// How many times the password window asks before the refusal is the error.
constexpr int kPasswordTries = 3;

// The error-code overload does not throw: a missing path, a directory or a failed query all give
// false.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::FsPath(path), ec);
}
}  // namespace

TNEVDatabase::TNEVDatabase() {
    // A new component belongs to the default session until its session name says otherwise.
    LSession = &Sessions().DefaultSession();
    LSession->AddDatabase(*this);
}

// Closing comes before unregistering because Close notifies the session. Its exceptions are
// swallowed, since one leaving a destructor would end the program, and the session must not keep a
// pointer to a destroyed component.
TNEVDatabase::~TNEVDatabase() {
    try {
        Close();
    } catch (...) {
    }
    Unregister();
    platform::WipeSecret(Password);
}

void TNEVDatabase::CheckInactive() const {
    if (Connected()) throw EDatabaseError(kOpenDatabaseMessage);
}

void TNEVDatabase::CheckActive() const {
    if (!Connected()) throw EDatabaseError(kClosedDatabaseMessage);
}

// The session is looked up before the old registration is given up, so a lookup that raises leaves
// the component where it was. Staying in the same session changes nothing.
void TNEVDatabase::Register() {
    TNEVSession& session = Sessions().GetSessionByName(FSessionName);
    if (LSession == &session) return;
    Unregister();
    session.AddDatabase(*this);
    LSession = &session;
}

void TNEVDatabase::Unregister() {
    if (!LSession) return;
    LSession->RemoveDatabase(*this);
    LSession = nullptr;
}

void TNEVDatabase::SetDatabaseName(const std::string& name) {
    if (name == FDatabaseName) return;
    CheckInactive();
    if (LSession) {
        TNEVDatabase* other = LSession->FindDatabase(name);
        // Finding this component itself under the name is not a duplicate.
        if (other && other != this) throw EDatabaseError("Duplicate database name '" + name + "'");
    }
    FDatabaseName = name;
}

void TNEVDatabase::SetSessionName(const std::string& name) {
    if (name == FSessionName) return;
    CheckInactive();
    FSessionName = name;
    if (LSession) {
        Unregister();
        // A session that does not exist yet is no error here: the component stays unregistered,
        // and Open or CreateDatabase registers it later.
        if (Sessions().FindSession(FSessionName)) Register();
    }
}

std::string NEVPasswordOutsideCodePageNote(const std::string& utf8Password) {
    std::u16string wide = platform::Utf8ToUtf16(utf8Password);
    const bool fits = platform::IsAnsiRepresentable(wide);
    // Wiped before either return, so no clear UTF-16 copy of the password is left behind.
    platform::WipeSecret(wide);
    if (fits) return "";
    return std::string("The password has characters that the file's code page (") + platform::AnsiCodePageName() +
           ") cannot hold; the key is made from the code-page form of the password, in which each of them is "
           "'?'.";
}

void TNEVDatabase::SetDatabaseFileName(const std::string& path) {
    if (path == FDatabaseFileName) return;
    // Runs while the old path is still set; if closing raises, the component keeps the old path.
    Close();
    FDatabaseFileName = path;
}

// Settings are a snapshot of the properties, so a password typed after a refusal takes effect only
// in a session built from a new call.
TNEVLocalSessionSettings TNEVDatabase::MakeSettings() const {
    TNEVLocalSessionSettings s;
    s.DatabaseName = FDatabaseName;
    s.FileName = FDatabaseFileName;
    if (!Password.empty()) platform::ForbidCoreDumps();  // the password and clear pages stay in memory only
    std::u16string wide = platform::Utf8ToUtf16(Password);
    std::string codePage = platform::Utf16ToAnsi(wide);  // the form the key is derived from
    platform::MoveSecret(codePage, s.Password.Password);
    platform::WipeSecret(wide);
    s.Password.CryptoAlgorithm = CryptoAlgorithm;
    // Both values narrow to 16 bits and must lie within 0 to 65535; 65536 would arrive as 0.
    s.PageSize = uint16_t(PageSize);
    s.PageCountInExtent = uint16_t(PageCountInExtent);
    s.MaxSessionCount = MaxConnections;
    s.ReadOnly = ReadOnly;
    s.Exclusive = Exclusive;
    s.MultiUser = MultiUser;
    if (MultiUser) s.SessionName = FSessionName.empty() ? std::string("Default") : FSessionName;
    return s;
}

bool TNEVDatabase::AskRepair(bool oldFormat) {
    // This flag answers no before anything is shown, even for an old format.
    if (NoRequestAutoRepair) return false;
    if (oldFormat) {
        // An old format is announced, not asked about: the answer is yes even without dialogs.
        if (LDialogs) LDialogs->ShowOldFormat();
        return true;
    }
    // A handler replaces the dialog; with neither, the answer is no.
    if (OnNeedRepair) return OnNeedRepair(*this);
    return LDialogs && LDialogs->AskRepair();
}

bool TNEVDatabase::AskPassword(bool wrongBefore) {
    // The handler comes before the SilentMode test, so silent mode suppresses only the window. It
    // is expected to set Password itself before returning true.
    if (OnPassword) return OnPassword(*this);
    if (SilentMode || !LDialogs) return false;
    std::string typed;
    if (!LDialogs->AskPassword(FDatabaseFileName, wrongBefore, typed)) return false;
    platform::MoveSecret(typed, Password);
    return true;
}

// Each pass connects a fresh engine session and either keeps it, repairs the file and goes round
// again, asks for a password and goes round again, or raises. With three password tries there are
// at most four refused connections: one with the password already set, then one after each answer.
void TNEVDatabase::ConnectWithQuestions() {
    bool repaired = false;
    int asked = 0;  // password questions so far: a user gets kPasswordTries
    for (;;) {
        auto session = std::make_unique<TNEVLocalSession>(MakeSettings());
        try {
            session->Connect();
            // After one repair the question is not put again, so a file that still reports damage
            // cannot loop. In silent mode, or when repair is declined, the session is kept as it
            // is.
            if (session->RepairNeeded() && !SilentMode && !repaired) {
                auto* pm = session->DatabaseData() ? session->DatabaseData()->PageManager() : nullptr;
                const bool oldFormat =
                    pm && pm->DBHeader() && pm->DBHeader()->Version < kNEVFirstCurrentFormatVersion;
                if (AskRepair(oldFormat)) {
                    // The session must let go of the file first, because the repair works on a
                    // disconnected file and replaces it.
                    session->Disconnect();
                    session.reset();
                    RepairOnOpen();
                    repaired = true;
                    continue;  // connect to the repaired file
                }
            }
            // FHandle is set only here, so the component counts as disconnected while questions
            // are asked and after any failure.
            FHandle = std::move(session);
            return;
        } catch (const ENEVException& e) {
            session.reset();
            // Only a password this open asked for was refused in the user's
            // eyes: one kept from an earlier open (another file's) is not.
            if (e.NativeError() == kWrongPasswordCode && asked < kPasswordTries && AskPassword(asked > 0)) {
                ++asked;
                continue;
            }
            // The note is empty for other errors and for passwords the code page can hold; the
            // original exception then goes on unchanged.
            const std::string note = e.NativeError() == kWrongPasswordCode ? NEVPasswordOutsideCodePageNote(Password) : "";
            if (note.empty()) throw;
            ENEVException refused = e;
            throw refused.WithDetail(note);
        }
    }
}

void TNEVDatabase::RepairOnOpen() {
    const bool noRequest = NoRequestAutoRepair;
    // While this is set AskRepair answers no, so an open made during the repair cannot offer
    // another one. Both the success and the failure path put the caller's value back.
    NoRequestAutoRepair = true;
    std::string log;
    try {
        log = RepairDatabase();
    } catch (const std::exception& e) {
        NoRequestAutoRepair = noRequest;
        NEVRaise(20238, "Cannot convert database to the new format. Please contact technical support. %s", e.what());
    }
    NoRequestAutoRepair = noRequest;
    if (!log.empty() && LDialogs) LDialogs->ShowRepairLog(log);
}

void TNEVDatabase::Open() {
    if (Connected()) return;
    if (FDatabaseName.empty() && !Temporary) throw EDatabaseError("Database name missing");
    Register();
    LSession->Open();
    // Held through the password and repair questions, so other threads wait for the answer; the
    // same thread can take it again because the mutex is recursive.
    SessionGuard lock(Sessions().SessionLock());
    if (!Temporary && !FileExists(FDatabaseFileName))
        throw EDatabaseError("Database file '" + FDatabaseFileName + "' does not exist");
    ConnectWithQuestions();
    // The connected session's values overwrite the properties, and later calls to MakeSettings
    // pass these on.
    ReadOnly = FHandle->ReadOnly();
    const TNEVLocalSessionSettings& s = FHandle->Settings();
    CryptoAlgorithm = s.Password.CryptoAlgorithm;
    PageSize = s.PageSize;
    PageCountInExtent = s.PageCountInExtent;
    MaxConnections = s.MaxSessionCount;
    LSession->DBNotify(TNEVSession::dbOpen, *this);
}

// A dataset that fails to close stops the disconnection: FClosing is reset, the exception goes on
// and the handle stays.
void TNEVDatabase::Close() {
    if (!Connected()) return;
    SessionGuard lock(Sessions().SessionLock());
    if (LSession) LSession->DBNotify(TNEVSession::dbClose, *this);
    FClosing = true;
    try {
        CloseDataSets();
    } catch (...) {
        FClosing = false;
        throw;
    }
    FClosing = false;
    // Taking the handle out first makes Connected() false before the disconnection starts, so the
    // component is disconnected even if that raises.
    std::unique_ptr<TNEVLocalSession> handle = std::move(FHandle);
    FRefCount = 0;
    handle->Disconnect();
}

void TNEVDatabase::CloseDataSets() {
    // Query datasets first, restarting from the first after each one.
    for (;;) {
        // The search starts afresh because a closing dataset removes itself from the vector, which
        // invalidates iterators. With T1, Q1, T2, Q2 attached, Q being queries, the order is Q1,
        // Q2, T2, T1.
        const auto it =
            std::find_if(FDataSets.begin(), FDataSets.end(), [](TNEVDataSet* d) { return d->IsQuery(); });
        if (it == FDataSets.end()) break;
        (*it)->Close();
    }
    while (!FDataSets.empty()) {
        TNEVDataSet* last = FDataSets.back();
        last->Close();
        // A dataset detaches itself when it closes; one that could not is dropped.
        if (!FDataSets.empty() && FDataSets.back() == last) FDataSets.pop_back();
    }
}

void TNEVDatabase::AttachDataSet(TNEVDataSet& dataSet) {
    // Attaching twice keeps one entry, so a dataset is closed once.
    if (std::find(FDataSets.begin(), FDataSets.end(), &dataSet) == FDataSets.end())
        FDataSets.push_back(&dataSet);
}

void TNEVDatabase::DetachDataSet(TNEVDataSet& dataSet) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), &dataSet), FDataSets.end());
}

std::vector<std::string> TNEVDatabase::GetTablesList() {
    std::vector<std::string> list;
    const bool wasConnected = Connected();
    try {
        if (!wasConnected) Open();
        FHandle->DatabaseData()->GetTablesList(list);
    } catch (...) {
        list.clear();
    }
    // The connection is left as it was found. If Open failed, this Close returns at once.
    if (!wasConnected) {
        try {
            Close();
        } catch (...) {
        }
    }
    return list;
}

// False also covers a file that could not be opened or read, since the list is then empty.
bool TNEVDatabase::TableExists(const std::string& tableName) {
    const auto list = GetTablesList();
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& n) { return NEVSameName(n, tableName); });
}

bool TNEVDatabase::InTransaction() const {
    return FHandle && FHandle->FInTransaction;
}

uint64_t TNEVDatabase::UncommittedBytes() const {
    if (!FHandle || !FHandle->FInTransaction || !FHandle->DatabaseData()) return 0;
    return FHandle->DatabaseData()->UncommittedBytes(FHandle->FSessionID);
}

void TNEVDatabase::SetPageCacheBytes(uint64_t bytes) {
    if (FHandle && FHandle->DatabaseData()) FHandle->DatabaseData()->SetPageCacheBytes(bytes);
}

void TNEVDatabase::StartTransaction() {
    CheckActive();
    if (FHandle->FInTransaction) throw EDatabaseError("Database is already within a transaction");
    NEVStartTransaction(*FHandle);
}

// Without a transaction this does nothing, as does Rollback, whereas StartTransaction raises if
// one is already running.
void TNEVDatabase::Commit(bool doFlushBuffers) {
    CheckActive();
    if (!FHandle->FInTransaction) return;
    NEVCommitTransaction(*FHandle->DatabaseData(), *FHandle, doFlushBuffers);
}

void TNEVDatabase::Rollback() {
    CheckActive();
    if (!FHandle->FInTransaction) return;
    NEVRollbackTransaction(*FHandle->DatabaseData(), *FHandle);
}

void TNEVDatabase::CreateDatabase() {
    if (FDatabaseName.empty() && !Temporary) throw EDatabaseError("Database name missing");
    Register();
    CheckInactive();
    SessionGuard lock(Sessions().SessionLock());
    auto session = std::make_unique<TNEVLocalSession>(MakeSettings());
    if (!session) throw EDatabaseError("Cannot create database");
    session->CreateDatabase();
}

void TNEVDatabase::DeleteDatabase() {
    CheckInactive();
    std::error_code ec;
    // Removing a missing file returns false without setting an error code, so both are tested and
    // a missing file is reported too.
    if (!std::filesystem::remove(platform::FsPath(FDatabaseFileName), ec) || ec)
        throw EDatabaseError("Cannot delete database file '" + FDatabaseFileName + "'");
}

void TNEVDatabase::RenameDatabase(const std::string& newFileName) {
    CheckInactive();
    std::error_code ec;
    std::filesystem::rename(platform::FsPath(FDatabaseFileName), platform::FsPath(newFileName), ec);
    if (ec)
        throw EDatabaseError("Cannot rename database file '" + FDatabaseFileName + "' to '" + newFileName +
                             "': " + ec.message());
    // Reached only after the rename succeeded; a failure keeps the old path.
    FDatabaseFileName = newFileName;
}

void TNEVDatabase::TruncateDatabase() {
    CheckInactive();
    if (!FileExists(FDatabaseFileName))
        throw EDatabaseError("Database file '" + FDatabaseFileName + "' does not exist");
    SessionGuard lock(Sessions().SessionLock());
    TNEVLocalSessionSettings settings = MakeSettings();
    // Set on the copy only, so the component's own Exclusive property is untouched. This session
    // connects without questions, and a wrong password raises straight away.
    settings.Exclusive = true;
    TNEVLocalSession session(settings);
    session.Connect();
    session.DatabaseData()->TruncateDatabase();
    session.Disconnect();
}

void TNEVDatabase::FlushBuffers() {
    CheckActive();
    FHandle->DatabaseData()->FlushBuffers();
}
