// A desktop-edition file from arbitrary bytes: find and check its header,
// open it read-only, load its system directory and table list, then show
// every table's definitions and dump every record of every table as the
// command line does. Every input must end in success or an exception with
// a message; nothing may crash, hang or allocate what the file's size
// cannot hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/foundation/NEVExcept.h"
#include "cli/DesktopInspection.h"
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
        for (const auto& t : info.Tables) {
            try {
                baselift::cli::DumpDesktopTable(path, t.Name, "", false, sink);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
