#include "job/ListFile.h"

#include <cerrno>
#include <memory>

#include "job/JobTexts.h"
#include "platform/CsvWriter.h"
#include "platform/ErrorKind.h"
#include "platform/File.h"

namespace baselift {

std::string CsvList(const CsvRecord& header, const std::vector<CsvRecord>& records) {
    const cli::CsvWriter csv("");
    std::string out = "\xEF\xBB\xBF";
    auto record = [&](const CsvRecord& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) out += ',';
            out += csv.Field(fields[i]);
        }
        out += "\r\n";
    };
    record(header);
    for (const CsvRecord& r : records) record(r);
    return out;
}

void WriteListFile(const std::string& path, const std::string& bytes, const std::string& cannotWrite) {
    platform::FileSystem& fs = platform::FileSystem::Default();
    std::unique_ptr<platform::RandomAccessFile> file;
    platform::FileStatus st = fs.Create(path, platform::kShareNone, &file);
    if (st.ok()) {
        size_t written = 0;
        st = file->WriteAt(0, bytes.data(), bytes.size(), &written);
        if (st.ok() && written != bytes.size()) st = platform::FileStatus::FromErrno(ENOSPC);
        if (st.ok()) st = file->Flush();
        file.reset();
        if (!st.ok()) (void)fs.Delete(path);
    }
    if (!st.ok())
        throw platform::KindedError(cannotWrite + std::string("\"") + path + "\": " + texts::ReasonOf(st),
                                    platform::KindOfOSError(st.code), st.code);
}

}  // namespace baselift
