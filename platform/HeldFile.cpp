// What every platform's held files share: the process's list of held
// names, the companions, and the file system that reaches
// a held name through its held file (File.h: FileSystem::Default).

#include "platform/HeldFile.h"
#include "platform/FilePath.h"
#include "platform/OsError.h"

#include <filesystem>
#include <mutex>

namespace platform {
namespace {

// The process's held files by their absolute, lexically normal names.
struct Registry {
    std::mutex lock;
    std::map<std::string, HeldFile*> files;

    // Built on the first call, and C++ makes that construction safe when several threads arrive at
    // once.
    static Registry& Instance() {
        static Registry registry;
        return registry;
    }
};

// The key of the list: "/data/tmp/../a.db" and "/data/a.db" both give "/data/a.db". The work is on
// the text alone, so links are not resolved and two routes to one file through a linked folder
// stay two keys. If the current folder cannot be read, the path is normalized as given.
std::string NormalName(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(FsPath(path), ec);
    return Utf8Path((ec ? FsPath(path) : absolute).lexically_normal());
}

FileStatus HeldByThisProcess() {
    return FileStatus::Error(kClaimedElsewhere, "The file is held by this process: only its holder removes or renames it");
}

// FileSystem::Default(): the operating system's file system, except that a
// name this process holds is reached through its held file.
class HeldNamesFileSystem final : public FileSystem {
public:
    explicit HeldNamesFileSystem(FileSystem& os) : os_(os) {}

    FileStatus Open(const std::string& path, FileAccess access, unsigned share,
                    std::unique_ptr<RandomAccessFile>* file) override {
        if (const HeldFile* held = HeldFile::Find(path)) return held->OpenHandle(access, share, file);
        return os_.Open(path, access, share, file);
    }

    FileStatus Create(const std::string& path, unsigned share, std::unique_ptr<RandomAccessFile>* file) override {
        // A held name gets no new file: the held one is emptied, so its identity and its claim
        // stay.
        const HeldFile* held = HeldFile::Find(path);
        if (!held) return os_.Create(path, share, file);
        // Emptied only once the share check admitted the new handle.
        FileStatus st = held->OpenHandle(FileAccess::ReadWrite, share, file);
        if (st.ok()) st = (*file)->SetSize(0);
        // When emptying fails the handle is already open; dropping it leaves the caller none
        // beside an error.
        if (!st.ok()) file->reset();
        return st;
    }

    FileStatus Delete(const std::string& path) override {
        if (HeldFile::Find(path)) return HeldByThisProcess();
        return os_.Delete(path);
    }

    FileStatus Rename(const std::string& oldPath, const std::string& newPath) override {
        // Both ends count, since a rename onto a held name would replace its entry in the folder.
        if (HeldFile::Find(oldPath) || HeldFile::Find(newPath)) return HeldByThisProcess();
        return os_.Rename(oldPath, newPath);
    }

    bool Exists(const std::string& path) override { return HeldFile::Find(path) || os_.Exists(path); }

    // A held file is writable by its holder until it is put in place.
    bool IsReadOnly(const std::string& path) override { return !HeldFile::Find(path) && os_.IsReadOnly(path); }

    FileStatus SetReadOnly(const std::string& path, bool readOnly) override {
        if (HeldFile::Find(path)) return FileStatus::Ok();  // its bits are set when it is put in place
        return os_.SetReadOnly(path, readOnly);
    }

private:
    FileSystem& os_;
};

}  // namespace

FileSystem& FileSystem::Default() {
    static HeldNamesFileSystem fileSystem(OperatingSystemFileSystem());
    return fileSystem;
}

HeldFile::HeldFile(std::string path, HandlesPtr handles, unsigned mode)
    : path_(std::move(path)), handles_(std::move(handles)), mode_(mode) {}

// The name leaves the list here, before the members go and handles_ closes the descriptors that
// carry the claim. The files stay on disk.
HeldFile::~HeldFile() {
    companions_.clear();
    Unregister();
}

FileStatus HeldFile::CreateNew(const std::string& path, unsigned mode, std::unique_ptr<HeldFile>* file) {
    file->reset();
    HandlesPtr handles;
    // The mask keeps only the rwx bits: 04644 becomes 0644.
    const FileStatus st = CreateAt(nullptr, path, mode & 0777, &handles);
    if (!st.ok()) return st;
    file->reset(new HeldFile(path, std::move(handles), mode & 0777));
    (*file)->Register();
    return FileStatus::Ok();
}

// The lock covers the lookup, not the use of the result: the pointer is good only while its holder
// keeps the HeldFile alive.
HeldFile* HeldFile::Find(const std::string& path) {
    Registry& r = Registry::Instance();
    const std::string name = NormalName(path);
    std::lock_guard guard(r.lock);
    const auto it = r.files.find(name);
    return it == r.files.end() ? nullptr : it->second;
}

HeldFile* HeldFile::FindByLibraryPath(const std::string& name) {
    Registry& r = Registry::Instance();
    std::lock_guard guard(r.lock);
    // The list is keyed by file name, not by library name, so this walks it and compares the exact
    // text.
    for (const auto& [path, file] : r.files)
        if (file->LibraryPath() == name) return file;
    return nullptr;
}

void HeldFile::Register() {
    Registry& r = Registry::Instance();
    std::lock_guard guard(r.lock);
    r.files[NormalName(path_)] = this;
    registered_ = true;
}

void HeldFile::Unregister() {
    // Remove and PutInPlaceOf unregister early and the destructor calls this again; the flag makes
    // the second call do nothing. It must run before path_ changes, because the key is worked out
    // from path_.
    if (!registered_) return;
    Registry& r = Registry::Instance();
    std::lock_guard guard(r.lock);
    const auto it = r.files.find(NormalName(path_));
    // A later HeldFile may have registered the same name and replaced this entry; that one must
    // stay.
    if (it != r.files.end() && it->second == this) r.files.erase(it);
    registered_ = false;
}

FileStatus HeldFile::CreateCompanion(const std::string& suffix, HeldFile** companion) {
    *companion = nullptr;
    if (companions_.count(suffix)) return FileStatus::FromErrno(kOsErrorExists);
    HandlesPtr handles;
    // Passing the held handles puts the companion in the folder already open, even if that folder
    // was renamed since.
    const FileStatus st = CreateAt(handles_.get(), path_ + suffix, mode_, &handles);
    if (IsAlreadyExistsError(st.code)) refusedCompanion_ = path_ + suffix;
    if (!st.ok()) return st;
    std::unique_ptr<HeldFile> made(new HeldFile(path_ + suffix, std::move(handles), mode_));
    made->Register();
    *companion = made.get();
    // The map owns the companion, so the pointer handed out ends with RemoveCompanion, Remove or
    // the main file.
    companions_[suffix] = std::move(made);
    return FileStatus::Ok();
}

HeldFile* HeldFile::Companion(const std::string& suffix) const {
    const auto it = companions_.find(suffix);
    return it == companions_.end() ? nullptr : it->second.get();
}

FileStatus HeldFile::RemoveCompanion(const std::string& suffix) {
    const auto it = companions_.find(suffix);
    if (it == companions_.end()) return FileStatus::FromErrno(kOsErrorNotFound);
    const FileStatus st = it->second->Remove();
    // Forgotten even when Remove failed: the claim ends, and whatever is at the name stays there.
    companions_.erase(it);
    return st;
}

}  // namespace platform
