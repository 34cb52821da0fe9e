#include "mobile/HeldFileVfs.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/HeldFile.h"

namespace baselift {
namespace {

constexpr const char* kVfsName = "baselift-held";
// The files SQLite keeps beside a database, by the suffix of their names.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

sqlite3_vfs* gSystem = nullptr;  // the system's default VFS
sqlite3_vfs gHeld;
#ifdef O_NOFOLLOW
using OpenCall = int (*)(const char*, int, int);
OpenCall gSystemOpen = nullptr;
#endif

// The held file whose companion `name` is, and the companion's suffix.
struct CompanionName {
    platform::HeldFile* main = nullptr;
    std::string suffix;
};

CompanionName CompanionOf(const char* name) {
    if (!name) return {};
    const std::string n(name);
    for (const char* suffix : kCompanionSuffixes) {
        const size_t length = std::strlen(suffix);
        if (n.size() <= length || n.compare(n.size() - length, length, suffix) != 0) continue;
        if (platform::HeldFile* main = platform::HeldFile::FindByLibraryPath(n.substr(0, n.size() - length)))
            return {main, suffix};
    }
    return {};
}

bool IsHeldLibraryPath(const char* name) { return name && platform::HeldFile::FindByLibraryPath(name); }

// A name that lives as long as the process: SQLite keeps the name a file
// was opened with until it closes it.
const char* Lasting(const std::string& name) {
    static std::mutex lock;
    static std::set<std::string> names;
    std::lock_guard guard(lock);
    return names.insert(name).first->c_str();
}

// The unix VFS's open(2), which lets the kernel's link to a held
// descriptor be followed (and nothing else). SQLite's Windows VFS has no
// open(2) and follows nothing: a held file's LibraryPath there is its own
// name, which its holder guards (platform/HeldFileWindows.cpp).
#ifdef O_NOFOLLOW
int HeldOpen(const char* path, int flags, int mode) {
    if (IsHeldLibraryPath(path)) flags &= ~O_NOFOLLOW;
    return gSystemOpen(path, flags, mode);
}
#endif

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    if (const platform::HeldFile* held = platform::HeldFile::Find(name)) {
        const std::string path = held->LibraryPath();
        if (int(path.size()) + 1 > size) return SQLITE_CANTOPEN;
        std::memcpy(out, path.c_str(), path.size() + 1);
        return SQLITE_OK;
    }
    return gSystem->xFullPathname(gSystem, name, size, out);
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    const CompanionName companion = CompanionOf(name);
    if (!companion.main) return gSystem->xOpen(gSystem, name, file, flags, outFlags);
    platform::HeldFile* held = companion.main->Companion(companion.suffix);
    if (!held) {
        // Only a companion made here is ever opened: a journal found at the
        // name is nobody's this process knows, and is never played.
        if (!(flags & SQLITE_OPEN_CREATE)) return SQLITE_CANTOPEN;
        if (!companion.main->CreateCompanion(companion.suffix, &held).ok()) return SQLITE_CANTOPEN;
    }
    return gSystem->xOpen(gSystem, Lasting(held->LibraryPath()), file, flags, outFlags);
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    const CompanionName companion = CompanionOf(name);
    if (companion.main) {
        if (companion.main->Companion(companion.suffix))
            return companion.main->RemoveCompanion(companion.suffix).ok() ? SQLITE_OK : SQLITE_IOERR_DELETE;
        return companion.main->CompanionExists(companion.suffix) ? SQLITE_IOERR_DELETE : SQLITE_IOERR_DELETE_NOENT;
    }
    if (IsHeldLibraryPath(name)) return SQLITE_IOERR_DELETE;  // only its holder removes it
    return gSystem->xDelete(gSystem, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
    const CompanionName companion = CompanionOf(name);
    if (companion.main) {
        // Only a companion made here is there for SQLite: a journal found at
        // the name is nobody's this process knows, never one to play back
        // (and the first write that needs a journal then finds its name
        // taken, and fails saying so).
        *result = companion.main->Companion(companion.suffix) != nullptr;
        return SQLITE_OK;
    }
    if (IsHeldLibraryPath(name)) {
        *result = 1;
        return SQLITE_OK;
    }
    return gSystem->xAccess(gSystem, name, flags, result);
}

void Register() {
    gSystem = sqlite3_vfs_find(nullptr);
    gHeld = *gSystem;
    gHeld.zName = kVfsName;
    gHeld.pNext = nullptr;
    gHeld.xFullPathname = FullPathname;
    gHeld.xOpen = Open;
    gHeld.xDelete = Delete;
    gHeld.xAccess = Access;
#ifdef O_NOFOLLOW
    if (gSystem->iVersion >= 3 && gSystem->xGetSystemCall && gSystem->xSetSystemCall) {
        gSystemOpen = reinterpret_cast<OpenCall>(gSystem->xGetSystemCall(gSystem, "open"));
        if (gSystemOpen)
            gSystem->xSetSystemCall(gSystem, "open", reinterpret_cast<sqlite3_syscall_ptr>(HeldOpen));
    }
#endif
    sqlite3_vfs_register(&gHeld, 0);
}

}  // namespace

const char* HeldFileVfs() {
    static std::once_flag once;
    std::call_once(once, Register);
    return kVfsName;
}

}  // namespace baselift
