// Wiping and crash reports on Windows (the rest of SecretMemory.h is SecretMemory.cpp).
//
// Where it differs from Linux: Windows writes no core file; what could
// carry the heap to disk is a crash report, so ForbidCoreDumps keeps the
// crash dialog of Windows Error Reporting away (SEM_NOGPFAULTERRORBOX). A
// machine whose administrator set up local crash dumps still gets them:
// a process cannot refuse those. Wiping is SecureZeroMemory, which the
// compiler may not drop.

#include "platform/SecretMemory.h"

#include <windows.h>

#include <algorithm>

namespace platform {

void ForbidCoreDumps() { SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS); }

void WipeSecret(std::string& secret) {
    SecureZeroMemory(secret.data(), secret.capacity());
    secret.clear();
}

void WipeSecret(std::u16string& secret) {
    SecureZeroMemory(secret.data(), secret.capacity() * sizeof(char16_t));
    secret.clear();
}

}  // namespace platform
