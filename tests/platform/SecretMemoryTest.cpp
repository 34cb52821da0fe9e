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


// A secret built by AppendSecret lives on the heap even when it is short, so
// that a move hands its buffer over instead of copying the bytes into the
// new string and leaving them in the old one; growing wipes the buffer left.
TEST(SecretMemory, AppendedSecretsAreHandedOverByMovesAndGrowWithoutLeavingCopies) {
    std::string secret;
    platform::AppendSecret(secret, "short");
    EXPECT_GE(secret.capacity(), platform::kSecretCapacity);
    const char* buffer = secret.data();
    std::string moved = std::move(secret);
    EXPECT_EQ(moved.data(), buffer) << "the bytes were copied, not handed over";
    EXPECT_EQ(moved, "short");

    // Growing past the buffer: the text is whole, in a new buffer.
    const std::string more(platform::kSecretCapacity * 3, 'x');
    platform::AppendSecret(moved, more);
    EXPECT_EQ(moved, "short" + more);
    EXPECT_NE(moved.data(), buffer);

    std::string to;
    platform::MoveSecret(moved, to);
    EXPECT_EQ(to, "short" + more);
    EXPECT_TRUE(moved.empty());
    EXPECT_GE(to.capacity(), platform::kSecretCapacity);
}

}  // namespace
