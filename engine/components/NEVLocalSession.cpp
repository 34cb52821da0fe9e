/*
 * Ties an engine session to the database data object that sessions on the same file can share.
 * Connect finds or creates that object in the process-wide list, joins it and copies its settings
 * back; Disconnect leaves it and lets the list free it once unused. CreateDatabase works on an
 * unlisted object instead. All three hold the list lock throughout, so that a lookup and the steps
 * resting on it stay together.
 */
#include "engine/components/NEVLocalSession.h"

#include "engine/components/NEVDatabaseDataList.h"
#include "engine/foundation/NEVExcept.h"

TNEVLocalSession::TNEVLocalSession(TNEVLocalSessionSettings settings) : FSettings(std::move(settings)) {
    FMultiUser = FSettings.MultiUser;
    FExclusive = FSettings.Exclusive;
    FReadOnly = FSettings.ReadOnly;
}

TNEVLocalSession::~TNEVLocalSession() {
    try {
        Disconnect();
    } catch (...) {
        // A destructor must not throw; the file is closed by its last session.
    }
}

void TNEVLocalSession::Connect() {
    if (LDatabaseData) return;
    auto& list = TNEVDatabaseDataList::Instance();
    std::lock_guard lock(list.ListLock());
    TNEVTablesDatabaseData* data = list.Find(FSettings.FileName, ListSessionName());
    if (!data) {
        data = &list.Create(FSettings.FileName, ListSessionName());
        // Only a new object takes these settings; one already listed keeps its own, which are
        // copied back after connecting.
        data->SetReadOnly(FSettings.ReadOnly);
        data->SetMaxSessionCount(FSettings.MaxSessionCount);
        data->SetPassword(FSettings.Password);
        data->SetPageSize(FSettings.PageSize);
        data->SetPageCountInExtent(FSettings.PageCountInExtent);
    }
    FMultiUser = FSettings.MultiUser;
    FExclusive = FSettings.Exclusive;
    try {
        data->ConnectSession(*this);
    } catch (...) {
        list.FreeIfUnused(data);
        throw;
    }
    LDatabaseData = data;
    // LDatabaseData must be set by now, since Disconnect returns at once without it. With a
    // session count of 2, another session already had the file open, so a differing password backs
    // this one out.
    if (data->Encrypted() && data->Password().Password != FSettings.Password.Password &&
        data->SessionCount() > 1) {
        Disconnect();
        NEVRaise(20298, "Database password is invalid.");
    }
    FSettings.Password = data->Password();
    FSettings.PageSize = data->PageSize();
    FSettings.PageCountInExtent = data->PageCountInExtent();
    FSettings.MaxSessionCount = data->MaxSessionCount();
}

void TNEVLocalSession::Disconnect() {
    if (!LDatabaseData) return;
    auto& list = TNEVDatabaseDataList::Instance();
    std::lock_guard lock(list.ListLock());
    TNEVTablesDatabaseData* data = LDatabaseData;
    // Cleared before the call that may throw, so the session counts as disconnected either way and
    // the destructor does not try again.
    LDatabaseData = nullptr;
    try {
        data->DisconnectSession(*this);
    } catch (...) {
        list.FreeIfUnused(data);
        throw;
    }
    list.FreeIfUnused(data);
}

void TNEVLocalSession::CreateDatabase() {
    auto& list = TNEVDatabaseDataList::Instance();
    std::lock_guard lock(list.ListLock());
    if (list.Find(FSettings.FileName, std::string()) || list.Find(FSettings.FileName, FSettings.SessionName))
        NEVRaise(20092, "Cannot create database. Database is already open");
    auto data = list.MakeUnlisted(FSettings.FileName);
    data->SetPassword(FSettings.Password);
    data->SetPageSize(FSettings.PageSize);
    data->SetPageCountInExtent(FSettings.PageCountInExtent);
    data->SetMaxSessionCount(FSettings.MaxSessionCount);
    data->CreateDatabase();
}
