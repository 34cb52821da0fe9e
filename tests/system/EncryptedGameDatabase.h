#pragma once
// An empty game database whose pages are encrypted, for the tests of the
// programs on encrypted sources.

#include <cstdint>
#include <functional>
#include <string>

#include "desktop/DesktopTemplate.h"
#include "engine/components/NEVBLOBStream.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVTable.h"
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

// Appends games 1 .. `games` to the file at `path` (opened with `password`),
// each with the BLOB `blobOf(nomer)`.
inline void AppendEncryptedGames(const std::string& path, const std::string& password, int games,
                                 const std::function<std::string(int)>& blobOf) {
    TNEVDatabase db;
    db.SetSessionName("Default");
    db.SetDatabaseName("encrypted_games");
    db.SetDatabaseFileName(path);
    db.Password = password;
    db.SilentMode = true;
    db.Open();
    TNEVTable table;
    table.DatabaseName = "encrypted_games";
    table.SessionName = "Default";
    table.SetTableName("BParty");
    table.Open();
    for (int g = 1; g <= games; ++g) {
        const std::string blob = blobOf(g);
        table.Append();
        table.FieldByName("nomer").SetAsLargeInt(g);
        auto stream = table.CreateBlobStream(table.FieldByName("Pos_mas"), bomWrite);
        stream->Write(blob.data(), int64_t(blob.size()));
        stream.reset();
        table.Post();
    }
    table.Close();
    db.Close();
}

}  // namespace testing_support
