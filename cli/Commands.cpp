#include "cli/Commands.h"

#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ConversionJob.h"
#include "app/DesktopStoreFactory.h"
#include "app/FileEdition.h"
#include "app/JobTexts.h"
#include "cli/CliDatabaseDialogs.h"
#include "cli/CliJobUi.h"
#include "cli/DesktopInspection.h"
#include "cli/Json.h"
#include "cli/StopSignals.h"
#include "engine/components/NEVDatabaseRepair.h"
#include "engine/tables/DesktopTemplate.h"
#include "mobile/MobileInspection.h"
#include "mobile/MobileStore.h"
#include "platform/PasswordFile.h"
#include "schema/MobileTemplate.h"

namespace baselift::cli {
namespace {

constexpr const char* kUsage =
    "usage: baselift-cli COMMAND [ARGS]\n"
    "  to-mobile SOURCE [--yes] [--fast]\n"
    "                               convert a desktop file to SOURCE followed by \"n\"\n"
    "  to-desktop SOURCE [--yes] [--fast]\n"
    "                               convert a mobile file to SOURCE less its last character\n"
    "                               (--fast: commit every 5000 records instead of after each)\n"
    "  new-mobile PATH [--yes]      write an empty mobile-edition database\n"
    "  new-desktop PATH [--yes]     write an empty desktop-edition database\n"
    "                               (--yes: replace a file there without asking)\n"
    "  info PATH [--json]           edition, file facts and every table with its record count\n"
    "  dump PATH --table NAME [--index NAME] [--format jsonl|csv]\n"
    "                               the records of one table\n"
    "  check PATH                   structural integrity; exit 0 when consistent\n"
    "  repair PATH [--password-file FILE]\n"
    "                               repair a desktop file; prints the repair log\n"
    "  to-mobile and to-desktop also take --password-file FILE for an encrypted desktop file\n"
    "exit status: 0 success, 1 failure, 2 bad usage, 3 replacing the destination not confirmed\n";

class UsageError : public std::exception {};

// Records per transaction in fast mode. A commit writes every page the
// batch dirtied; each game touches a leaf of each of the six game indexes,
// and only a large batch shares those leaves (1000 games per batch gain
// nothing over committing each one at 300k games). The batch also bounds
// memory: in a file of a million games 5000 games keep some 70 MB of pages
// dirty until their commit.
constexpr int64_t kFastModeBatch = 5000;

// The command line: positional arguments, flags (--yes) and options with a
// value (--table NAME); each command says which it accepts.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::vector<std::string> flags;

    bool Flag(const std::string& f) const {
        for (const auto& x : flags)
            if (x == f) return true;
        return false;
    }
    std::optional<std::string> Option(const std::string& o) const {
        auto it = options.find(o);
        if (it == options.end()) return std::nullopt;
        return it->second;
    }
};

Args Parse(int argc, char** argv, const std::vector<std::string>& flagNames,
           const std::vector<std::string>& optionNames, size_t positionalCount) {
    Args a;
    for (int i = 2; i < argc; ++i) {
        const std::string s = argv[i];
        if (s.rfind("--", 0) == 0) {
            bool known = false;
            for (const auto& f : flagNames)
                if (s == f) a.flags.push_back(s), known = true;
            for (const auto& o : optionNames)
                if (s == o) {
                    if (i + 1 >= argc) throw UsageError();
                    a.options[s] = argv[++i];
                    known = true;
                }
            if (!known) throw UsageError();
        } else {
            a.positional.push_back(s);
        }
    }
    if (a.positional.size() != positionalCount) throw UsageError();
    return a;
}

Edition RequireKnownEdition(const std::string& path) {
    const Edition e = DetectEdition(path);
    if (e == Edition::Unknown)
        throw std::runtime_error("'" + path + "' is neither a desktop-edition nor a mobile-edition database");
    return e;
}

// Whether an empty database may be written at `path`: yes when nothing is
// there; a file there only when the user agrees, as the conversions ask; a
// folder (or a device) never.
bool ConfirmNewDatabase(const std::string& path, bool assumeYes, bool interactive, std::FILE* out,
                        std::FILE* err) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (!std::filesystem::exists(status)) return true;
    if (std::filesystem::is_directory(std::filesystem::status(path, ec)) ||
        (!std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)))
        throw std::runtime_error("'" + path + "' is a folder or a device, not a file; it is never replaced");
    CliJobUi ui(assumeYes, interactive, out, err);
    return ui.AskYesNo(texts::kReplaceCaption, std::string(texts::kReplaceBefore) + path +
                                                   texts::kReplaceAfter + texts::kReplaceBreak +
                                                   texts::kReplaceQuestion);
}

int Convert(ConversionDirection direction, const Args& a, std::FILE* out, std::FILE* err, bool interactive) {
    MobileStore mobile;
    CliDatabaseDialogs questions(interactive, err);
    if (auto file = a.Option("--password-file")) questions.SetPassword(platform::ReadPasswordFile(*file));
    auto desktop = MakeDesktopStore(&questions);
    if (a.Flag("--fast")) {
        mobile.SetCommitEvery(kFastModeBatch);
        desktop->SetCommitEvery(kFastModeBatch);
    }
    CliJobUi ui(a.Flag("--yes"), interactive, out, err);
    ConversionJob job(mobile, *desktop, ui);
    ConversionJob::Outcome outcome;
    InstallStopSignals();
    try {
        outcome = job.Run(direction, a.positional[0]);
    } catch (...) {
        ui.FinishProgressLine();
        throw;
    }
    // Stopped by a signal (also while the replace question waited for an answer).
    if (outcome != ConversionJob::Outcome::Completed && StopSignal() != 0)
        return ExitStatusOfSignal(StopSignal());
    if (outcome == ConversionJob::Outcome::Declined) {
        std::fprintf(err, "baselift-cli: '%s' exists and replacing it was not confirmed (use --yes); nothing was written\n",
                     DestinationPath(direction, a.positional[0]).c_str());
        return kExitNotConfirmed;
    }
    return kExitOk;
}

int Info(const Args& a, std::FILE* out) {
    const std::string& path = a.positional[0];
    if (RequireKnownEdition(path) == Edition::Desktop) {
        PrintDesktopInfo(path, a.Flag("--json"), out);
        return kExitOk;
    }
    ReadOnlyMobileFile file(path);
    const MobileFileInfo info = InspectMobileFile(file.db());
    if (a.Flag("--json")) {
        std::string j = "{\"edition\": \"mobile\", \"page_size\": " + std::to_string(info.pageSize) +
                        ", \"page_count\": " + std::to_string(info.pageCount) +
                        ", \"free_pages\": " + std::to_string(info.freePages) +
                        ", \"encoding\": " + JsonString(info.encoding) +
                        ", \"user_version\": " + std::to_string(info.userVersion) +
                        ", \"application_id\": " + std::to_string(info.applicationId) + ", \"tables\": [";
        for (size_t i = 0; i < info.tables.size(); ++i)
            j += (i ? ", " : "") + std::string("{\"name\": ") + JsonString(info.tables[i].name) +
                 ", \"records\": " + std::to_string(info.tables[i].records) + "}";
        j += "]}\n";
        std::fputs(j.c_str(), out);
        return kExitOk;
    }
    std::fprintf(out, "edition: mobile\npage size: %lld\npages: %lld (%lld free)\nencoding: %s\ntables:\n",
                 static_cast<long long>(info.pageSize), static_cast<long long>(info.pageCount),
                 static_cast<long long>(info.freePages), info.encoding.c_str());
    for (const auto& t : info.tables)
        std::fprintf(out, "  %-20s %lld\n", t.name.c_str(), static_cast<long long>(t.records));
    return kExitOk;
}

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

int Dump(const Args& a, std::FILE* out) {
    const std::string& path = a.positional[0];
    const auto table = a.Option("--table");
    const std::string format = a.Option("--format").value_or("jsonl");
    if (!table || (format != "jsonl" && format != "csv")) throw UsageError();
    if (RequireKnownEdition(path) == Edition::Desktop) {
        DumpDesktopTable(path, *table, a.Option("--index").value_or(""), format == "csv", out);
        return kExitOk;
    }

    ReadOnlyMobileFile file(path);
    std::vector<std::string> names;
    std::string line;
    ForEachMobileRow(
        file.db(), *table, a.Option("--index").value_or(""),
        [&](const std::vector<std::string>& header) {
            names = header;
            if (format == "csv") {
                line.clear();
                for (size_t i = 0; i < names.size(); ++i) {
                    if (i) line += ',';
                    line += CsvField(names[i]);
                }
                line += "\n";
                std::fputs(line.c_str(), out);
            }
        },
        [&](const std::vector<RawValue>& row) {
            line.clear();
            if (format == "jsonl") line += "{";
            for (size_t i = 0; i < row.size(); ++i) {
                const RawValue& v = row[i];
                std::string text;
                switch (v.type) {
                    case SQLITE_INTEGER: text = std::to_string(v.integer); break;
                    case SQLITE_FLOAT: text = JsonNumber(v.real); break;
                    case SQLITE_TEXT: text = format == "jsonl" ? JsonString(v.bytes) : CsvField(v.bytes); break;
                    case SQLITE_BLOB:
                        text = Hex(v.bytes);
                        if (format == "jsonl") text = '"' + text + '"';
                        break;
                    default: text = format == "jsonl" ? "null" : ""; break;
                }
                if (format == "jsonl") line += (i ? ", " : "") + JsonString(names[i]) + ": " + text;
                else line += (i ? "," : "") + text;
            }
            line += format == "jsonl" ? "}\n" : "\n";
            std::fwrite(line.data(), 1, line.size(), out);
        });
    return kExitOk;
}

int Check(const Args& a, std::FILE* out) {
    const std::string& path = a.positional[0];
    std::vector<std::string> findings;
    if (RequireKnownEdition(path) == Edition::Desktop) {
        findings = CheckDesktopFile(path);
    } else {
        ReadOnlyMobileFile file(path);
        findings = CheckMobileFile(file.db());
    }
    for (const auto& f : findings) std::fprintf(out, "%s\n", f.c_str());
    return findings.empty() ? kExitOk : kExitFailed;
}

int Dispatch(int argc, char** argv, std::FILE* out, std::FILE* err, bool interactive) {
    if (argc < 2) throw UsageError();
    const std::string command = argv[1];
    if (command == "to-mobile" || command == "to-desktop") {
        const Args a = Parse(argc, argv, {"--yes", "--fast"}, {"--password-file"}, 1);
        return Convert(command == "to-mobile" ? ConversionDirection::WindowsToAndroid
                                              : ConversionDirection::AndroidToWindows,
                       a, out, err, interactive);
    }
    if (command == "new-mobile" || command == "new-desktop") {
        const Args a = Parse(argc, argv, {"--yes"}, {}, 1);
        const std::string& path = a.positional[0];
        if (!ConfirmNewDatabase(path, a.Flag("--yes"), interactive, out, err)) {
            std::fprintf(err,
                         "baselift-cli: '%s' exists and replacing it was not confirmed (use --yes); nothing "
                         "was written\n",
                         path.c_str());
            return kExitNotConfirmed;
        }
        if (command == "new-mobile")
            schema::WriteEmptyMobileFile(path);
        else
            NEVCreateDesktopTemplate(path);
        return kExitOk;
    }
    if (command == "info") return Info(Parse(argc, argv, {"--json"}, {}, 1), out);
    if (command == "dump") return Dump(Parse(argc, argv, {}, {"--table", "--index", "--format"}, 1), out);
    if (command == "check") return Check(Parse(argc, argv, {}, {}, 1), out);
    if (command == "repair") {
        const Args a = Parse(argc, argv, {}, {"--password-file"}, 1);
        const auto file = a.Option("--password-file");
        if (RequireKnownEdition(a.positional[0]) != Edition::Desktop)
            throw std::runtime_error("'" + a.positional[0] + "' is not a desktop-edition file");
        const std::string log = NEVRepairDatabaseFile(a.positional[0], file ? platform::ReadPasswordFile(*file) : "");
        std::fprintf(out, "%s%s", log.c_str(), log.empty() || log.back() == '\n' ? "" : "\n");
        return kExitOk;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, out);
        return kExitOk;
    }
    throw UsageError();
}

}  // namespace

int RunCli(int argc, char** argv, std::FILE* out, std::FILE* err, bool interactive) {
    IgnoreFileSizeLimitSignal();
    try {
        return Dispatch(argc, argv, out, err, interactive);
    } catch (const UsageError&) {
        std::fputs(kUsage, err);
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(err, "baselift-cli: %s\n", e.what());
        return kExitFailed;
    }
}

}  // namespace baselift::cli
