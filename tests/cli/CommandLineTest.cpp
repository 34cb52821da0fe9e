// The command line's grammar: version, help, usage errors, option spellings.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

using testing_support::CliResult;
using testing_support::RunCli;
using testing_support::TempDir;

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(CommandLine, VersionAndHelpGoToStdoutWithExitZero) {
    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("baselift-cli ") + BASELIFT_VERSION + "\n");

    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    // Each command is only looked for somewhere in the text, so the overview can be reworded
    // freely as long as it names them.
    for (const char* command : {"to-mobile", "to-desktop", "new-mobile", "new-desktop", "info", "dump", "check", "repair"})
        EXPECT_TRUE(Contains(help.out, command)) << command;

    // A command's own help lists its own options.
    const CliResult dumpHelp = RunCli({"dump", "--help"});
    EXPECT_EQ(dumpHelp.status, 0);
    EXPECT_TRUE(Contains(dumpHelp.out, "--table")) << dumpHelp.out;
    EXPECT_TRUE(Contains(dumpHelp.out, "--password-file")) << dumpHelp.out;  // an encrypted desktop file
    EXPECT_TRUE(Contains(dumpHelp.out, "--null TEXT")) << dumpHelp.out;  // as the README names it
    // new-mobile must not show an option of other commands; without this check, one help text
    // listing everything would pass the lines above.
    EXPECT_FALSE(Contains(RunCli({"new-mobile", "--help"}).out, "--password-file"));
    EXPECT_TRUE(Contains(RunCli({"to-mobile", "-h"}).out, "-o,--output"));

    // "help COMMAND" prints what "COMMAND --help" prints; "help" alone the overview.
    const CliResult helpToMobile = RunCli({"help", "to-mobile"});
    EXPECT_EQ(helpToMobile.status, 0) << helpToMobile.err;
    // The outputs are compared whole, so the two ways of asking cannot drift apart.
    EXPECT_EQ(helpToMobile.out, RunCli({"to-mobile", "--help"}).out);
    EXPECT_TRUE(Contains(helpToMobile.out, "-o,--output")) << helpToMobile.out;
    EXPECT_EQ(RunCli({"help"}).out, help.out);
}

// Goes through a table of wrong command lines. Each must give status 2, its message on stderr and
// nothing on stdout.
TEST(CommandLine, UsageErrorsExitTwoWithAMessageOnStderr) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // a part of stderr
    };
    // Entries that begin with the program's name and end in a newline fix the complete line; the
    // others fix only the telling part. For --colour=red the message names the option without its
    // value, and for "dump x --colour red" it is the option that is reported, not the stray "red"
    // or the absent --table.
    const Case cases[] = {
        {{"to-mobile", "x.bbp", "--x"}, "baselift-cli: unknown option '--x'; try 'baselift-cli --help'\n"},
        {{"--x"}, "baselift-cli: unknown option '--x'; try 'baselift-cli --help'\n"},
        {{"info", "--colour=red", "x"}, "baselift-cli: unknown option '--colour'; try 'baselift-cli --help'\n"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"info"}, "PATH is required"},
        // The unknown option, not the argument it may have pushed out.
        {{"to-mobile", "--bogus"}, "baselift-cli: unknown option '--bogus'; try 'baselift-cli --help'\n"},
        {{"dump", "x", "--colour", "red"}, "unknown option '--colour'"},
        {{"info", "a", "b"}, "unexpected argument 'b'"},
        {{"dump", "x", "--table"}, "--table"},
        {{"dump", "x", "--table", "t", "--format", "xml"},
         "--format: unknown format 'xml'; the formats are jsonl and csv"},
        {{"dump", "x", "--table", "t", "--blob", "raw"},
         "--blob: unknown encoding 'raw'; the encodings are hex, base64 and skip"},
        {{}, "to-mobile"},  // no command: the overview
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        // Only a label for failures; the empty command line has no args[0] to show.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_TRUE(Contains(r.err, c.message)) << shown << ": " << r.err;
        // Whatever reads the program's output through a pipe must not receive an error text as
        // data.
        EXPECT_EQ(r.out, "") << shown;
    }
}

TEST(CommandLine, OutputOptionChoosesTheDestination) {
    TempDir dir;
    const std::string source = dir.File("games.bbpn");
    ASSERT_EQ(RunCli({"new-mobile", source}).status, 0);

    // Both spellings, and --opt=value.
    for (const std::vector<std::string>& spelling :
         {std::vector<std::string>{"-o", dir.File("a.bbp")}, {"--output", dir.File("b.bbp")},
          {"--output=" + dir.File("c.bbp")}}) {
        // The spelling under test is added after the source and -q, so the three runs differ only
        // in how the destination is given.
        std::vector<std::string> args{"to-desktop", source, "-q"};
        args.insert(args.end(), spelling.begin(), spelling.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << "-q keeps the completion text back";
    }
    // Success with -q prints nothing, so the files themselves have to show that each spelling was
    // obeyed.
    for (const char* name : {"a.bbp", "b.bbp", "c.bbp"})
        EXPECT_EQ(RunCli({"check", dir.File(name)}).status, 0) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.File("games.bbp"))) << "the derived destination was not written";

    // The source itself, however spelled, is never a destination.
    const std::string before = testing_support::ReadAll(source);
    // "./a.bbp" differs from the source's path as text but leads to the same file, so comparing
    // the strings would not be enough. --yes is given so that the refusal cannot come from an
    // unanswered replace question, which would exit with 3.
    const CliResult self = RunCli({"to-mobile", dir.File("a.bbp"), "-o", dir.File("./a.bbp"), "--yes"});
    EXPECT_EQ(self.status, 1);
    EXPECT_TRUE(Contains(self.err, "— сам исходный файл")) << self.err;
    // The refused run must leave its source readable and sound.
    EXPECT_EQ(RunCli({"check", dir.File("a.bbp")}).status, 0);
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The argument has to begin with a dash to be mistaken for an option, and a full path would
    // not, so the commands run inside the temporary folder with the bare name.
    std::filesystem::current_path(dir.Path());
    const CliResult made = RunCli({"new-mobile", "--", "-games.bbpn"});
    // --json stands before the "--" and still counts as an option; only what follows is taken as a
    // path.
    const CliResult info = RunCli({"info", "--json", "--", "-games.bbpn"});
    // The working folder belongs to the whole process, so it is put back before anything is
    // checked and before `dir` goes out of scope; later tests then start where they expect to.
    std::filesystem::current_path(previous);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("-games.bbpn")));
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "\"edition\": \"mobile\"")) << info.out;
}

}  // namespace
