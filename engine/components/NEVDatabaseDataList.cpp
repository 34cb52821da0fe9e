/*
 * Keeps the process's database data objects in one locked list, so that engine sessions naming the
 * same file and session share an object. A caller holds ListLock across Find and Create, because
 * Create adds an entry without looking for an equal one; the recursive mutex lets both lock again
 * inside.
 */
#include "engine/components/NEVDatabaseDataList.h"

#include <algorithm>
#include "engine/components/NEVNames.h"

TNEVDatabaseDataList& TNEVDatabaseDataList::Instance() {
    static TNEVDatabaseDataList list;
    return list;
}

std::unique_ptr<TNEVTablesDatabaseData> TNEVDatabaseDataList::MakeUnlisted(
    const std::string& fileName) const {
    return std::make_unique<TNEVTablesDatabaseData>(fileName);
}

TNEVTablesDatabaseData* TNEVDatabaseDataList::Find(const std::string& fileName,
                                                   const std::string& sessionName) const {
    std::lock_guard lock(FLock);
    for (const auto& e : FEntries)
        if (NEVSameName(e.FileName, fileName) && NEVSameName(e.SessionName, sessionName)) return e.Data.get();
    return nullptr;
}

TNEVTablesDatabaseData& TNEVDatabaseDataList::Create(const std::string& fileName,
                                                     const std::string& sessionName) {
    std::lock_guard lock(FLock);
    FEntries.push_back(TEntry{fileName, sessionName, MakeUnlisted(fileName)});
    // The entry owns the object through a pointer, so this reference survives the vector's growth.
    return *FEntries.back().Data;
}

void TNEVDatabaseDataList::FreeIfUnused(TNEVTablesDatabaseData* data) {
    std::lock_guard lock(FLock);
    const auto it =
        std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Data.get() == data; });
    // The pointer is only compared until an entry matches, so an unlisted or null one does
    // nothing. Erasing destroys the object, and the caller's pointer must not be used afterwards.
    if (it != FEntries.end() && it->Data->FreeIfNoSessionsConnected()) FEntries.erase(it);
}

size_t TNEVDatabaseDataList::Count() const {
    std::lock_guard lock(FLock);
    return FEntries.size();
}
