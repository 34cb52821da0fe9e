#pragma once
// An empty game database whose pages are encrypted, for the tests of the
// programs on encrypted sources.

#include <string>

#include "desktop/DesktopTemplate.h"
#include "engine/storage/DiskFormat.h"
#include "engine/storage/PageCiphers.h"
#include "engine/tables/TablesDatabaseData.h"

namespace testing_support {

// The game tables in a new file encrypted with `password` (ASCII, so that
// its code-page form is itself).
inline void WriteEncryptedGameDatabase(const std::string& path, const std::string& password) {
    NEVSetPageCipher(&NEVStandardPageCipher());
    TNEVTablesDatabaseData data(path);
    data.SetPassword(TNEVPassword(password, craRijndael_128));
    data.CreateDatabase();
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    NEVCreateDesktopSchemaTables(data, session);
    data.DisconnectSession(session);
}

}  // namespace testing_support
