#pragma once
// The desktop platform's own text comparison, asked through wine: the
// Windows program tools/collation/CompareStringOracle.cpp answers with
// CompareStringW/CompareStringA in the Russian locale with the string sort.
// One start of wine answers a whole batch of requests (a start costs
// seconds, a comparison microseconds).
//
// Built into a test with the compile definitions BASELIFT_WINE (the wine
// loader), BASELIFT_COLLATION_ORACLE (the .exe) and BASELIFT_WINE_PREFIX; the
// test must require the ctest fixture `wine_prefix` (cmake/Wine.cmake).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/TempDir.h"

namespace testing_support {

// -1, 0 or 1 as the platform orders a against b.
struct WideComparison {
    std::u16string a, b;
    bool caseInsensitive = false;
};
struct AnsiComparison {
    std::string a, b;
    bool caseInsensitive = false;
};

class CompareStringOracle {
public:
    std::vector<int> Compare(const std::vector<WideComparison>& requests) const {
        std::string input;
        for (const WideComparison& r : requests) {
            input += std::string("w ") + (r.caseInsensitive ? "1 " : "0 ") + Hex(r.a) + " " + Hex(r.b) + "\n";
        }
        return Results(Ask(input), requests.size());
    }

    std::vector<int> Compare(const std::vector<AnsiComparison>& requests) const {
        std::string input;
        for (const AnsiComparison& r : requests) {
            input += std::string("a ") + (r.caseInsensitive ? "1 " : "0 ") + Hex(r.a) + " " + Hex(r.b) + "\n";
        }
        return Results(Ask(input), requests.size());
    }

    // Every text against every text: row i, column j is '<', '=' or '>' for
    // texts[i] against texts[j].
    std::vector<std::string> CompareEveryPair(const std::vector<std::u16string>& texts, bool caseInsensitive) const {
        std::string input = std::string("m ") + (caseInsensitive ? "1 " : "0 ") + std::to_string(texts.size()) + "\n";
        for (const std::u16string& t : texts) input += Hex(t) + "\n";
        std::vector<std::string> rows = Ask(input);
        if (rows.size() != texts.size()) throw std::runtime_error("the oracle answered too few rows");
        for (const std::string& row : rows) {
            if (row.size() != texts.size()) throw std::runtime_error("the oracle answered a short row: " + row);
        }
        return rows;
    }

    // The platform's ANSI code page under the locale the oracle runs in.
    unsigned AnsiCodePage() const { return static_cast<unsigned>(std::stoul(Ask("p\n").at(0))); }

private:
    static std::string Hex(std::u16string_view text) {
        if (text.empty()) return "-";
        std::string hex;
        char unit[5];
        for (char16_t c : text) {
            std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
            hex += unit;
        }
        return hex;
    }
    static std::string Hex(std::string_view bytes) {
        if (bytes.empty()) return "-";
        std::string hex;
        char byte[3];
        for (char c : bytes) {
            std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            hex += byte;
        }
        return hex;
    }

    static std::vector<int> Results(const std::vector<std::string>& lines, size_t expected) {
        if (lines.size() != expected) {
            throw std::runtime_error("the oracle answered " + std::to_string(lines.size()) + " of " +
                                     std::to_string(expected) + " requests");
        }
        std::vector<int> results;
        results.reserve(lines.size());
        for (const std::string& line : lines) {
            if (line != "-1" && line != "0" && line != "1") throw std::runtime_error("the oracle answered " + line);
            results.push_back(std::stoi(line));
        }
        return results;
    }

    // Runs the oracle once on `input` and returns its answer lines.
    static std::vector<std::string> Ask(const std::string& input) {
        TempDir files;
        const std::string in = files.File("requests"), out = files.File("answers");
        WriteAll(in, input);
        std::vector<std::string> env = {"WINEPREFIX=" BASELIFT_WINE_PREFIX, "WINEDEBUG=-all", "LANG=ru_RU.UTF-8",
                                        "LC_ALL=ru_RU.UTF-8"};
        if (const char* home = getenv("HOME")) env.push_back(std::string("HOME=") + home);
        if (const char* path = getenv("PATH")) env.push_back(std::string("PATH=") + path);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string wine = BASELIFT_WINE, oracle = BASELIFT_COLLATION_ORACLE, locale = "419";
        char* argv[] = {wine.data(), oracle.data(), locale.data(), nullptr};

        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            const int inFd = open(in.c_str(), O_RDONLY);
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int nullFd = open("/dev/null", O_WRONLY);
            if (inFd < 0 || outFd < 0 || nullFd < 0) _exit(126);
            dup2(inFd, STDIN_FILENO);
            dup2(outFd, STDOUT_FILENO);
            dup2(nullFd, STDERR_FILENO);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("wine did not run the oracle (status " + std::to_string(status) + ")");
        }
        std::vector<std::string> lines;
        std::string all = ReadAll(out), line;
        for (char c : all) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
};

}  // namespace testing_support
