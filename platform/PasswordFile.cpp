#include "platform/PasswordFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace platform {

std::string ReadPasswordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read password file '" + path + "': " + std::strerror(errno));
    std::string password;
    std::getline(in, password);
    if (in.bad()) throw std::runtime_error("Cannot read password file '" + path + "'");
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace platform
