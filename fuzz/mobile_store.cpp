// The mobile store over an arbitrary file: open it as the conversion job
// does, read every table and the games query with every field, inspect and
// check it. Every input must end in success or a MobileStoreError.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "mobile/MobileInspection.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileStoreError.h"

namespace {

std::string TempPath() {
    static const std::string path = "/tmp/baselift-fuzz-mobile-" + std::to_string(getpid()) + ".bbpn";
    return path;
}

void ReadAll(baselift::RecordCursor& c, const baselift::MobileCursor& columns) {
    c.Last();
    for (c.First(); !c.Eof(); c.Next())
        for (const auto& col : columns.Columns()) c.GetValue(col.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = TempPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::remove((path + "-journal").c_str());
    try {
        baselift::MobileStore store;
        store.SetDatabasePath(path);
        store.Open();
        for (const char* table : {"p_name", "event", "site", "BParty"}) {
            try {
                auto& c = store.OpenTable(table);
                ReadAll(c, c);
            } catch (const baselift::MobileStoreError&) {
            }
        }
        auto& games = store.OpenQuery(baselift::kOrderedGamesQuery);
        ReadAll(games, games);
    } catch (const baselift::MobileStoreError&) {
    }
    try {
        baselift::ReadOnlyMobileFile file(path);
        baselift::InspectMobileFile(file.db());
        baselift::CheckMobileFile(file.db());
    } catch (const baselift::MobileStoreError&) {
    }
    std::remove(path.c_str());
    return 0;
}
