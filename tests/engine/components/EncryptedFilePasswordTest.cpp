// Where the command line takes the password of an encrypted file from: a
// password file, or a terminal that does not show what is typed.

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/PasswordFile.h"
#include "tests/TempDir.h"

namespace {

TEST(EncryptedFilePasswordTest, APasswordFileGivesItsFirstLine) {
    testing_support::TempDir dir;
    const struct {
        const char* content;
        const char* password;
    } cases[] = {
        {"plain", "plain"},           {"with break\n", "with break"}, {"crlf\r\nsecond line\n", "crlf"},
        {" spaces kept \n", " spaces kept "}, {"", ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("pw.txt");
        testing_support::WriteAll(path, c.content);
        EXPECT_EQ(platform::ReadPasswordFile(path), c.password) << c.content;
    }
    // First lines longer than the read buffer (256 bytes) and than a
    // secret's first buffer, and a break right at the buffer's end.
    for (const size_t length : {size_t(255), size_t(256), size_t(257), size_t(5000)}) {
        const std::string line(length, 'p');
        const std::string path = dir.File("long.txt");
        testing_support::WriteAll(path, line + "\r\nsecond\n");
        EXPECT_EQ(platform::ReadPasswordFile(path), line) << length;
    }
    try {
        platform::ReadPasswordFile(dir.Path().string());
        ADD_FAILURE() << "a folder gave a password";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(dir.Path().string()), std::string::npos) << e.what();
    }
    try {
        platform::ReadPasswordFile(dir.File("missing.txt"));
        ADD_FAILURE() << "a missing file gave a password";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos) << e.what();
    }
}

TEST(EncryptedFilePasswordTest, TheTerminalDoesNotEchoThePasswordAndGetsItsSettingsBack) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    // The user types once the terminal has echo off (typing ahead is discarded).
    std::thread user([master] {
        termios now{};
        for (int i = 0; i < 5000; ++i) {
            if (tcgetattr(master, &now) == 0 && !(now.c_lflag & ECHO)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string typed = "geheim 42\n";
        EXPECT_EQ(write(master, typed.data(), typed.size()), ssize_t(typed.size()));
    });
    const auto password = platform::ReadPasswordFromTerminal("Password: ", slave);
    user.join();
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(*password, "geheim 42");

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo is back on";

    // What the terminal showed: the prompt and a line break, not the password.
    std::string shown(256, '\0');
    const ssize_t n = read(master, shown.data(), shown.size());
    ASSERT_GT(n, 0);
    shown.resize(size_t(n));
    EXPECT_NE(shown.find("Password: "), std::string::npos);
    EXPECT_EQ(shown.find("geheim"), std::string::npos) << shown;
    close(master);
    close(slave);

    // Not a terminal: no password.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    EXPECT_FALSE(platform::ReadPasswordFromTerminal("Password: ", pipeFds[0]).has_value());
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
