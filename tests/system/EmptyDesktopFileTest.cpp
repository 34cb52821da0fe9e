// The empty desktop file that `new-desktop` writes and the one a conversion
// to the desktop edition starts from are the same template: one writer
// makes both, so their table definitions cannot drift apart.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "tests/TempDir.h"

namespace {

using testing_support::TempDir;

struct Run {
    int status;
    std::string out;
};

Run Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "baselift-cli");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = baselift::cli::RunCli(int(argv.size()), argv.data(), out, err, false);
    std::rewind(out);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    std::fclose(out);
    std::fclose(err);
    return {status, text};
}

// The "tables" part of `info --json`: every table with its id, internal
// file pages, record count, fields, indexes and constraints.
std::string TableDefinitions(const std::string& path) {
    const Run info = Cli({"info", path, "--json"});
    EXPECT_EQ(info.status, 0) << path;
    const size_t at = info.out.find("\"tables\":");
    EXPECT_NE(at, std::string::npos) << info.out;
    return at == std::string::npos ? std::string() : info.out.substr(at);
}

TEST(EmptyDesktopFile, NewDesktopAndConversionsWriteTheSameTemplate) {
    TempDir dir;
    const std::string made = dir.File("made.bbp");
    ASSERT_EQ(Cli({"new-desktop", made}).status, 0);
    const std::string expected = TableDefinitions(made);
    for (const char* table : {"\"BParty\"", "\"Dubl\"", "\"Event\"", "\"me_name\"", "\"mp_name\"", "\"ms_name\"",
                              "\"p_name\"", "\"Site\"", "\"C_Unique$name\"", "\"Indexcode\""})
        EXPECT_NE(expected.find(table), std::string::npos) << table;

    // An empty mobile source converts to a desktop file that holds only the
    // template, first at a free path, then over a file that is no database.
    const std::string source = dir.File("empty.bbpn");
    ASSERT_EQ(Cli({"new-mobile", source}).status, 0);
    const std::string converted = dir.File("empty.bbp");
    ASSERT_EQ(Cli({"to-desktop", source}).status, 0);
    EXPECT_EQ(TableDefinitions(converted), expected);

    testing_support::WriteAll(converted, "not a database");
    ASSERT_EQ(Cli({"to-desktop", source, "--yes"}).status, 0);
    EXPECT_EQ(TableDefinitions(converted), expected);
}

}  // namespace
