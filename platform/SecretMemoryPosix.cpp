// Wiping and core dumps on Linux (the rest of SecretMemory.h is SecretMemory.cpp).

#include "platform/SecretMemory.h"

#include <string.h>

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

void WipeSecret(std::u16string& secret) {
    explicit_bzero(secret.data(), secret.capacity() * sizeof(char16_t));
    secret.clear();
}

}  // namespace platform
