#include "platform/SecretMemory.h"

#include <string.h>

#include <algorithm>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace platform {

void ForbidCoreDumps() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void WipeSecret(std::string& secret) {
    explicit_bzero(secret.data(), secret.capacity());
    secret.clear();
}

void AppendSecret(std::string& secret, std::string_view more) {
    const size_t needed = secret.size() + more.size();
    if (secret.capacity() < kSecretCapacity || needed > secret.capacity()) {
        std::string bigger;
        bigger.reserve(std::max(kSecretCapacity, 2 * needed));
        bigger.append(secret);
        WipeSecret(secret);
        secret = std::move(bigger);  // a heap buffer: handed over, not copied
    }
    secret.append(more);
}

void MoveSecret(std::string& from, std::string& to) {
    WipeSecret(to);
    AppendSecret(to, from);
    WipeSecret(from);
}

void WipeSecret(std::u16string& secret) {
    explicit_bzero(secret.data(), secret.capacity() * sizeof(char16_t));
    secret.clear();
}

}  // namespace platform
