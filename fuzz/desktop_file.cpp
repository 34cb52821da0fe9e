// A desktop-edition file from arbitrary bytes: find and check its header,
// open it read-only, load its system directory and table list, then show
// every table's definitions, dump every record with every BLOB of every
// table in physical order and in the order of each index, and check the
// file, as the command line does. Every input must end in success or an exception with
// a message; nothing may crash, hang or allocate what the file's size
// cannot hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/NEVExcept.h"
#include "desktop/DesktopInspection.h"
#include "engine/storage/DatabaseInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/baselift-fuzz-desktop-" + std::to_string(getpid()) + ".bbp";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    static std::FILE* sink = std::fopen("/dev/null", "w");
    try {
        const TNEVDesktopDatabaseInfo info = NEVReadDesktopDatabaseInfo(path);
        baselift::cli::PrintDesktopInfo(path, true, sink);
        (void)info;
        for (const auto& [table, indexes] : baselift::cli::DesktopTablesAndIndexes(path)) {
            std::vector<std::string> orders = indexes;
            orders.insert(orders.begin(), "");  // physical order first
            for (const auto& index : orders) {
                try {
                    baselift::cli::RecordWriter writer(sink, {});
                    baselift::cli::DumpDesktopTable(path, table, index, writer);
                } catch (const std::exception&) {
                }
            }
        }
        baselift::cli::CheckDesktopFile(path);
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
