#pragma once
#include <QString>

namespace baselift {

// Opens a file-manager window with `path` selected: the freedesktop
// org.freedesktop.FileManager1.ShowItems call with the file's URI, or, when
// no file manager answers it, the folder opened with the desktop's default
// handler. No command line or shell is involved, so no path can change what
// runs. Returns false when neither worked.
bool ShowFileInFileManager(const QString& path);

}  // namespace baselift
