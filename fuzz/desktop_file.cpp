// A desktop-edition file from arbitrary bytes: find and check its header,
// open it read-only, load its system directory and table list. Every input
// must end in success or an ENEVException; nothing may hang or allocate
// what the file's size cannot hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DatabaseInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/baselift-fuzz-desktop-" + std::to_string(getpid()) + ".bbp";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try {
        NEVReadDesktopDatabaseInfo(path);
    } catch (const ENEVException&) {
    }
    std::remove(path.c_str());
    return 0;
}
