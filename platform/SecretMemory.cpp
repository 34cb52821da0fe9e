// The platform-neutral part of SecretMemory.h: growing and moving a secret
// without leaving a copy behind (wiping is each platform's).

#include "platform/SecretMemory.h"

#include <algorithm>

namespace platform {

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

}  // namespace platform
