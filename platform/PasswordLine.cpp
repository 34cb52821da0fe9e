#include "platform/PasswordLine.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/SecretMemory.h"
#include "platform/SystemErrorText.h"

namespace platform {

std::string CannotReadPasswordFile(const std::string& path, int osError) {
    return "не удаётся прочитать файл пароля \"" + path + "\": " + SystemErrorText(osError);
}

std::string ReadPasswordLine(const std::string& path, const PasswordFileRead& read) {
    // One small buffer that is wiped afterwards: a stream's buffer would keep
    // the file's bytes in freed memory.
    std::string buffer(256, '\0');
    std::string password;
    AppendSecret(password, {});
    int error = 0;
    for (bool lineEnded = false; !lineEnded;) {
        const long n = read(buffer.data(), buffer.size(), &error);
        if (n <= 0) break;
        const char* end = static_cast<const char*>(std::memchr(buffer.data(), '\n', size_t(n)));
        lineEnded = end != nullptr;
        AppendSecret(password, std::string_view(buffer.data(), lineEnded ? size_t(end - buffer.data()) : size_t(n)));
    }
    WipeSecret(buffer);
    if (error != 0) {
        WipeSecret(password);
        throw std::runtime_error(CannotReadPasswordFile(path, error));
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace platform
