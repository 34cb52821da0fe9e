#include "mobile/SqliteFileName.h"

namespace baselift {

std::string SqliteFileName(const std::string& path) {
    // SQLite compares the prefix byte for byte, so only the lower-case
    // spelling is a URI; an absolute path never begins with it.
    if (path.rfind("file:", 0) == 0) return "./" + path;
    return path;
}

}  // namespace baselift
