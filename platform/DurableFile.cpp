// The kept copy of a file, the same on every platform: a held file filled
// through the platform's file layer.

#include "platform/DurableFile.h"

#include <memory>
#include <vector>

#include "platform/HeldFile.h"

namespace platform {

FileStatus CopyToNewFile(const std::string& from, const std::string& to, FileIdentity* copied) {
    std::unique_ptr<RandomAccessFile> in;
    FileStatus st = OperatingSystemFileSystem().Open(from, FileAccess::ReadOnly, kShareReadWrite, &in);
    if (!st.ok()) return st;
    unsigned bits = 0;
    st = PermissionBitsOf(from, &bits);
    if (!st.ok()) return st;
    std::unique_ptr<HeldFile> copy;
    st = HeldFile::CreateNew(to, bits, &copy);
    if (!st.ok()) return st;
    std::unique_ptr<RandomAccessFile> out;
    st = copy->OpenHandle(FileAccess::ReadWrite, kShareReadWrite, &out);
    std::vector<char> buffer(1 << 20);
    for (uint64_t at = 0; st.ok();) {
        size_t got = 0, put = 0;
        st = in->ReadAt(at, buffer.data(), buffer.size(), &got);
        if (!st.ok() || got == 0) break;
        // A short write is an error: WriteAt writes all or says why not.
        st = out->WriteAt(at, buffer.data(), got, &put);
        at += got;
    }
    out.reset();
    if (st.ok()) st = copy->Flush();
    // The copy's bits are the source's, already: putting it in place under
    // its own name only takes back the owner's write it was made with.
    if (st.ok()) st = copy->PutInPlaceOf(to);
    if (!st.ok()) (void)copy->Remove();
    if (st.ok() && copied) *copied = copy->Identity();
    return st;
}

}  // namespace platform
