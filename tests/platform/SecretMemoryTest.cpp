#include "platform/SecretMemory.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/PasswordFile.h"
#include "tests/TempDir.h"

namespace {

// Reading a password file forbids core dumps for the rest of the process
// (checked in a child, so the test process itself stays debuggable).
TEST(SecretMemory, HoldingAPasswordForbidsCoreDumps) {
    testing_support::TempDir dir;
    std::ofstream(dir.File("pw")) << "S3cret-Pässwört\n";
    const pid_t pid = fork();
    if (pid == 0) {
        if (prctl(PR_GET_DUMPABLE) != 1) _exit(2);  // dumpable before
        const std::string password = platform::ReadPasswordFile(dir.File("pw"));
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        const bool ok = password == "S3cret-Pässwört" && prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 &&
                        core.rlim_max == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SecretMemory, WipingOverwritesTheWholeBuffer) {
    std::string secret(100, 'p');
    secret.resize(10);  // the bytes past the length held the password too
    const char* buffer = secret.data();
    const size_t capacity = secret.capacity();
    platform::WipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);
    for (size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

}  // namespace
