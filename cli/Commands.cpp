#include "cli/Commands.h"

#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CliDatabaseDialogs.h"
#include "cli/CliJobUi.h"
#include "cli/CliTexts.h"
#include "cli/CommandLine.h"
#include "cli/NewDatabaseFile.h"
#include "cli/SkippedPlayersReport.h"
#include "cli/StopSignals.h"
#include "cli/VerifyCommand.h"
#include "desktop/DesktopInspection.h"
#include "desktop/DesktopStoreFactory.h"
#include "desktop/DesktopTemplate.h"
#include "engine/components/NEVDatabaseRepair.h"
#include "engine/foundation/NEVExcept.h"
#include "job/ConversionJob.h"
#include "job/FastMode.h"
#include "job/FailureExplanation.h"
#include "job/FileEdition.h"
#include "job/JobTally.h"
#include "job/JobTexts.h"
#include "mobile/MobileInfo.h"
#include "mobile/MobileInspection.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileTemplate.h"
#include "platform/DurableFile.h"
#include "platform/HeldFile.h"
#include "platform/Json.h"
#include "platform/OutputWrite.h"
#include "platform/UnknownName.h"
#include "platform/PasswordFile.h"
#include "platform/SystemErrorText.h"
#include "platform/RecordWriter.h"
#include "platform/SecretMemory.h"
#include "platform/TerminalText.h"
#include "platform/Console.h"
#include "platform/FileIdentity.h"
#include "platform/FilePath.h"
#include "verify/PartialFileCheck.h"

namespace baselift::cli {
namespace {

// What every command's run function may use besides its own options.
struct Context {
    std::FILE* out;
    std::FILE* err;
    bool interactive;  // a question can be asked (stdin and stderr are terminals)
    bool outOnTerminal;  // stdout is a terminal: file text is shown with its controls escaped
    const CommandLine* line;
    bool Quiet() const { return line->Quiet(); }
};

// The edition of the database file at `path`; a missing path, a folder or
// a file of neither edition is an error naming it.
Edition RequireKnownEdition(const std::string& path) {
    RequireFileToRead(path);
    const Edition e = DetectEdition(path);
    if (e == Edition::Unknown)
        throw std::runtime_error(messages::UnknownEdition(path));
    return e;
}

// Runs a command that reads `path`, telling a failure of the engine or of
// SQLite by its kind in the user's words (a damaged file, a file another
// program locks), the layer's text after it. Failures already worded (the
// password's, a name the file lacks, a lost output) pass as they are.
template <typename Read>
int ExplainingFailures(const std::string& path, Read read) {
    try {
        return read();
    } catch (const platform::OutputWriteError&) {
        throw;
    } catch (const platform::UnknownNameError&) {
        throw;
    } catch (const std::exception& e) {
        if (platform::KindOf(e) == platform::ErrorKind::WrongPassword) throw;
        // The engine reads a desktop file, SQLite a mobile one.
        const std::string told = ExplainedPairFailure(path, path, e);
        if (told == platform::MessageWithDetail(e)) throw;
        throw ConversionError(told, platform::KindOf(e), platform::OSErrorOf(e), std::current_exception());
    }
}

// ---- to-mobile, to-desktop -------------------------------------------------

struct ConvertOptions {
    std::string source;
    std::string output;  // empty: the destination derived from the source
    std::string passwordFile;
    bool yes = false;
    bool fast = false;
    bool verify = false;
    bool strict = false;  // a skipped player or a changed value makes the command fail
    std::string skippedFile;  // where the skipped players' list goes as CSV (empty: nowhere)
};

// "Скопировано: партий 100, игроков 50 (пропущено 2), турниров 10, мест 5 за 1,2 с"
std::string SummaryLine(const JobCounts& counts, std::chrono::steady_clock::duration took) {
    // Whole tenths of a second, cut off and not rounded: 1299 ms gives 12, printed as 12 / 10 = 1
    // and 12 % 10 = 2, so "1,2". Integers also keep the decimal comma independent of the locale.
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 100;
    return "Скопировано: " + DescribeCounts(counts) + " за " + std::to_string(tenths / 10) + "," +
           std::to_string(tenths % 10) + " с";
}

int Convert(ConversionDirection direction, const ConvertOptions& o, const Context& c) {
    const std::string destination = o.output.empty() ? DestinationPath(direction, o.source) : o.output;
    if (platform::IsSameFile(o.source, destination))
        throw std::runtime_error(messages::DestinationIsSource(destination));
    RequireSkippedFileApart(o.skippedFile, o.source, destination);
    MobileStore mobile;
    CliDatabaseDialogs questions(c.interactive, c.err);
    if (!o.passwordFile.empty()) questions.SetPassword(platform::ReadPasswordFile(o.passwordFile));
    auto desktop = MakeDesktopStore(&questions);
    if (o.fast) {
        mobile.SetCommitEvery(kFastModeBatchRecords);
        desktop->SetCommitEvery(kFastModeBatchRecords);
    }
    CliJobUi ui(o.yes, c.interactive, c.out, c.err);
    ui.SetQuiet(c.Quiet());
    ConversionJob job(mobile, *desktop, ui);
    job.SetPartialCheck(verify::PartialFileCheck());
    std::optional<ConversionVerificationOnTerminal> verification;
    if (o.verify) {
        verification.emplace(o.passwordFile.empty() ? std::nullopt : std::optional<std::string>(o.passwordFile),
                             c.interactive, c.err);
        job.SetDestinationCheck(verification->Check());
    }
    const auto started = std::chrono::steady_clock::now();
    ConversionJob::Outcome outcome;
    InstallStopSignals();
    try {
        outcome = job.Run(direction, o.source, destination);
    } catch (const std::exception& e) {
        ui.FinishProgressLine();
        // A stop at the password question ends the job before anything is
        // written: it is a stop, not a failure of the source.
        if (StopSignal() != 0 && job.PartialPath().empty()) {
            platform::PrintTo(c.err, "baselift-cli: %s\n", texts::kStoppedNothingWritten);
            return ExitStatusOfSignal(StopSignal());
        }
        RethrowPasswordFailure(e, questions, o.source);
    } catch (...) {
        ui.FinishProgressLine();
        throw;
    }
    // Stopped by a signal (also while the replace question waited for an answer).
    if (outcome != ConversionJob::Outcome::Completed && StopSignal() != 0) return ExitStatusOfSignal(StopSignal());
    if (outcome == ConversionJob::Outcome::Declined) {
        platform::PrintTo(c.err, "baselift-cli: %s\n",
                     platform::TerminalSafe(messages::ReplaceNotConfirmed(job.DeclinedPath())).c_str());
        return kExitNotConfirmed;
    }
    const JobCounts counts = ui.Counts();
    PrintSkippedPlayers(c.err, job.SkippedPlayers());
    if (!o.skippedFile.empty()) WriteSkippedPlayersCsv(o.skippedFile, job.SkippedPlayers());
    if (!c.Quiet())
        platform::PrintTo(c.out, "%s\n", SummaryLine(counts, std::chrono::steady_clock::now() - started).c_str());
    // A source repaired on the way in that lost data fails the job, as
    // `repair` does: the copy holds what the repair kept, not the whole file.
    if (questions.RepairLostData()) {
        platform::PrintTo(c.err, "baselift-cli: %s\n",
                     platform::TerminalSafe(messages::SourceRepairLostData(o.source, destination)).c_str());
        return kExitFailed;
    }
    if (o.strict && (counts.skippedPlayers > 0 || counts.Changed() > 0)) {
        platform::PrintTo(c.err, "baselift-cli: %s\n",
                     platform::TerminalSafe(messages::SkippedUnderStrict(
                                                destination, static_cast<long long>(counts.skippedPlayers),
                                                static_cast<long long>(counts.Changed())))
                         .c_str());
        return kExitFailed;
    }
    return kExitOk;
}

void AddConversion(CommandLine& line, const Context& c, const char* name, ConversionDirection direction,
                   const char* description, const char* derived) {
    auto o = std::make_shared<ConvertOptions>();
    CLI::App& cmd = line.AddCommand(name, description, [o, direction, &c] { return Convert(direction, *o, c); });
    cmd.add_option("SOURCE", o->source, "The file to convert")->required()->type_name("");
    cmd.add_option("-o,--output", o->output, std::string("The destination (default: ") + derived + ")")
        ->type_name("PATH");
    cmd.add_flag("-y,--yes", o->yes, "Replace an existing destination without asking");
    cmd.add_flag("--fast", o->fast, "Commit every " + std::to_string(kFastModeBatchRecords) + " records instead of after each");
    cmd.add_flag("--verify", o->verify,
                 "Then verify the new file against the source; a difference fails the job with the report");
    cmd.add_flag("--strict", o->strict, "Exit 1 when a player had to be skipped or a value changed");
    cmd.add_option("--skipped", o->skippedFile,
                   "Write the skipped players (code, name, reason, the player each collides with) to FILE as CSV, "
                   "UTF-8 with a byte-order mark")
        ->type_name("FILE");
    cmd.add_option("--password-file", o->passwordFile, "Read an encrypted desktop file's password from FILE")
        ->type_name("FILE");
}

// ---- new-mobile, new-desktop -----------------------------------------------

// Whether an empty database may be written at `path`: yes when nothing is
// there; a file there only when the user agrees, as the conversions ask, and
// never while another program has it open (the engine's lock of a desktop
// file, an SQLite lock of a mobile one); a folder (or a device) never.
bool ConfirmNewDatabase(const std::string& path, JobUi& ui) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(platform::FsPath(path), ec);
    if (!std::filesystem::exists(status)) return true;
    if (std::filesystem::is_directory(std::filesystem::status(platform::FsPath(path), ec)) ||
        (!std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)))
        throw std::runtime_error(messages::Quoted(path) + texts::kDestinationNotAFile);
    if (!ui.AskYesNo(texts::kReplaceCaption, std::string(texts::kReplaceBefore) + path + texts::kReplaceAfter +
                                                 texts::kReplaceBreak + texts::kReplaceQuestion))
        return false;
    if (platform::IsFileInUse(path))
        throw ConversionError("\"" + path + "\"" + texts::kDestinationInUse, platform::ErrorKind::Locked);
    return true;
}

struct NewFileOptions {
    std::string path;
    bool yes = false;
};

void AddNewFile(CommandLine& line, const Context& c, const char* name, const char* description,
                void (*write)(const std::string&)) {
    auto o = std::make_shared<NewFileOptions>();
    CLI::App& cmd = line.AddCommand(name, description, [o, write, &c] {
        CliJobUi ui(o->yes, c.interactive, c.out, c.err);
        NewDatabaseFile file(o->path);  // a job that writes the same file refuses this one first
        std::string declined;
        if (!ConfirmNewDatabase(o->path, ui)) declined = o->path;
        else if (!file.ConfirmLeftover(ui)) declined = file.LeftoverName();
        if (!declined.empty()) {
            platform::PrintTo(c.err, "baselift-cli: %s\n",
                         platform::TerminalSafe(messages::ReplaceNotConfirmed(declined)).c_str());
            return int(kExitNotConfirmed);
        }
        file.Write(write);
        return int(kExitOk);
    });
    cmd.add_option("PATH", o->path, "The file to write")->required()->type_name("");
    cmd.add_flag("-y,--yes", o->yes, "Replace an existing file without asking");
}

void WriteEmptyDesktopFile(const std::string& path) { NEVCreateDesktopTemplate(path); }

// ---- info --------------------------------------------------------------------

// The password of --password-file, or none; the copy is wiped when it goes.
class PasswordOption {
public:
    explicit PasswordOption(const std::string& file) {
        // An empty name means the option was not given; the password then stays empty and no file
        // is read.
        if (!file.empty()) password_ = platform::ReadPasswordFile(file);
    }
    // Runs on an exception as well, so a failed dump or check wipes the password too.
    ~PasswordOption() { platform::WipeSecret(password_); }
    // Not copyable, so that no second buffer with the password comes about through this class. For
    // the same reason Text() returns a reference, which is valid only as long as the object.
    PasswordOption(const PasswordOption&) = delete;
    PasswordOption& operator=(const PasswordOption&) = delete;
    const std::string& Text() const { return password_; }

private:
    std::string password_;
};

constexpr const char* kPasswordFileHelp = "Read an encrypted desktop file's password from FILE";

struct InfoOptions {
    std::string path;
    bool json = false;
    std::string passwordFile;
};

int Info(const InfoOptions& o, const Context& c) {
    if (RequireKnownEdition(o.path) == Edition::Desktop) {
        const PasswordOption password(o.passwordFile);
        PrintDesktopInfo(o.path, o.json, c.out, password.Text());
        return kExitOk;
    }
    ReadOnlyMobileFile file(o.path);
    if (!o.json) {
        PrintMobileInfo(file.db(), c.out);
        return kExitOk;
    }
    const std::string text = JsonText(MobileInfoJson(file.db()), 2) + "\n";
    platform::WriteText(c.out, text);
    return kExitOk;
}

void AddInfo(CommandLine& line, const Context& c) {
    auto o = std::make_shared<InfoOptions>();
    CLI::App& cmd = line.AddCommand("info", "Edition, file facts and every table with its record count",
                                    [o, &c] { return ExplainingFailures(o->path, [&] { return Info(*o, c); }); });
    cmd.add_option("PATH", o->path, "A desktop or mobile file")->required()->type_name("");
    cmd.add_flag("--json", o->json, "One JSON object instead of text");
    cmd.add_option("--password-file", o->passwordFile, kPasswordFileHelp)->type_name("FILE");
}

// ---- dump --------------------------------------------------------------------

struct DumpOptions {
    std::string path;
    std::string table;
    std::string index;  // empty: physical (desktop) or rowid (mobile) order
    DumpFormat format;
    bool noHeader = false;
    std::string passwordFile;
};

DumpValue ValueOf(const RawValue& v) {
    switch (v.type) {
        case SQLITE_INTEGER:
            return DumpValue::OfInteger(v.integer);
        case SQLITE_FLOAT:
            return DumpValue::OfReal(v.real);
        case SQLITE_TEXT:
            return DumpValue::OfText(v.bytes);
        case SQLITE_BLOB:
            return DumpValue::OfStreamedBlob(v.blobSize, v.readBlob);
        default:
            return {};
    }
}

void DumpTable(const DumpOptions& o, RecordWriter& writer) {
    if (RequireKnownEdition(o.path) == Edition::Desktop) {
        const PasswordOption password(o.passwordFile);
        DumpDesktopTable(o.path, o.table, o.index, writer, password.Text());
        return;
    }
    ReadOnlyMobileFile file(o.path);
    std::vector<DumpValue> values;
    ForEachMobileRow(
        file.db(), o.table, o.index, [&](const std::vector<std::string>& names) { writer.Begin(names); },
        [&](const std::vector<RawValue>& row) {
            values.resize(row.size());
            for (size_t i = 0; i < row.size(); ++i) values[i] = ValueOf(row[i]);
            writer.Write(values);
        });
}

int Dump(DumpOptions o, const Context& c) {
    o.format.header = !o.noHeader;
    o.format.terminalSafe = c.outOnTerminal;
    RecordWriter writer(c.out, o.format);
    try {
        DumpTable(o, writer);
    } catch (const platform::UnknownNameError& e) {
        // Said in the run's language, with the names the file has.
        throw std::runtime_error(messages::UnknownName(o.path, e.Name(), e.Table(), e.Known()));
    }
    return kExitOk;
}

// A check that lets only the names of `choices` through and otherwise says
// which there are: "unknown format 'xml'; the formats are jsonl and csv".
// Added as a transform after the option's own, it runs before it (CLI11
// puts each transform first), on the text as given.
template <typename Choices>
CLI::Validator OneOf(const Choices& choices, const std::string& what, const std::string& list) {
    return CLI::Validator(
        [choices, what, list](std::string& value) -> std::string {
            if (choices.count(value)) return {};
            return "unknown " + what + " '" + value + "'; the " + what + "s are " + list;
        },
        "");
}

void AddDump(CommandLine& line, const Context& c) {
    auto o = std::make_shared<DumpOptions>();
    CLI::App& cmd = line.AddCommand(
        "dump",
        "The records of one table (exact when piped; on a terminal, control characters are shown escaped, as \\x1b)",
        [o, &c] { return ExplainingFailures(o->path, [&] { return Dump(*o, c); }); });
    cmd.add_option("PATH", o->path, "A desktop or mobile file")->required()->type_name("");
    cmd.add_option("--table", o->table, "The table to print")->required()->type_name("NAME");
    cmd.add_option("--index", o->index, "Print in the order of this index")->type_name("NAME");
    const std::map<std::string, DumpFormat::Kind> formats{{"jsonl", DumpFormat::Jsonl},
                                                          {"csv", DumpFormat::Csv}};
    cmd.add_option("--format", o->format.kind, "jsonl (one JSON object a record) or csv")
        ->transform(CLI::CheckedTransformer(formats).description("{jsonl,csv}"))
        ->transform(OneOf(formats, "format", "jsonl and csv"))
        ->type_name("FORMAT");
    const std::map<std::string, DumpFormat::BlobEncoding> blobs{
        {"hex", DumpFormat::Hex}, {"base64", DumpFormat::Base64}, {"skip", DumpFormat::Skip}};
    cmd.add_option("--blob", o->format.blob, "BLOB bytes as hex (default), base64, or left out")
        ->transform(CLI::CheckedTransformer(blobs).description("{hex,base64,skip}"))
        ->transform(OneOf(blobs, "encoding", "hex, base64 and skip"))
        ->type_name("ENCODING");
    cmd.add_option("--null", o->format.nullText, "csv: the text of a field without a value (default empty)")
        ->type_name("TEXT");
    cmd.add_flag("--no-header", o->noHeader, "csv: no line of field names");
    cmd.add_option("--password-file", o->passwordFile, kPasswordFileHelp)->type_name("FILE");
}

// ---- check -------------------------------------------------------------------

int Check(const std::string& path, const std::string& passwordFile, const Context& c) {
    std::vector<std::string> findings;
    size_t warnings = 0;
    if (RequireKnownEdition(path) == Edition::Desktop) {
        const PasswordOption password(passwordFile);
        const DesktopCheckReport report = CheckDesktopFileReport(path, password.Text());
        findings = report.errors;
        warnings = report.warnings.size();
        // Lost space is told but does not fail the check: no data is at risk.
        for (const auto& w : report.warnings)
            platform::PrintTo(c.out, "warning: %s\n", platform::TerminalSafe(w).c_str());
    } else {
        ReadOnlyMobileFile file(path);
        findings = CheckMobileFile(file.db());
    }
    for (const auto& f : findings) platform::PrintTo(c.out, "%s\n", platform::TerminalSafe(f).c_str());
    if (!findings.empty()) return kExitFailed;
    if (!c.Quiet()) platform::PrintTo(c.out, "%s\n", platform::TerminalSafe(messages::FileIsSound(path, warnings)).c_str());
    return kExitOk;
}

void AddCheck(CommandLine& line, const Context& c) {
    auto path = std::make_shared<std::string>();
    auto passwordFile = std::make_shared<std::string>();
    CLI::App& cmd = line.AddCommand("check", "Structural integrity; exit 0 when consistent, 1 with the findings",
                                    [path, passwordFile, &c] {
                                        return ExplainingFailures(*path, [&] { return Check(*path, *passwordFile, c); });
                                    });
    cmd.add_option("PATH", *path, "A desktop or mobile file")->required()->type_name("");
    cmd.add_option("--password-file", *passwordFile, kPasswordFileHelp)->type_name("FILE");
}

// ---- repair ------------------------------------------------------------------

struct RepairOptions {
    std::string path;
    std::string passwordFile;
};

int Repair(const RepairOptions& o, const Context& c) {
    if (RequireKnownEdition(o.path) != Edition::Desktop)
        throw std::runtime_error(messages::NotADesktopFile(o.path));
    const PasswordOption password(o.passwordFile);
    TNEVRepairLosses losses;
    std::string log;
    try {
        // A table whose stored definition is lost is rebuilt from the template's.
        log = NEVRepairDatabaseFile(o.path, password.Text(), losses, NEVDesktopSchemaTableDefinitions);
    } catch (const platform::FileClaimedError& e) {
        // Another repair of the file runs: this one changed nothing.
        throw ConversionError(messages::RepairRunning(o.path, texts::HolderText(e.Holder())),
                              platform::ErrorKind::Locked, platform::kClaimedElsewhere);
    }
    platform::PrintTo(c.out, "%s%s", platform::TerminalSafeLines(log).c_str(), log.empty() || log.back() == '\n' ? "" : "\n");
    // A repair that left a table out or lost records or values is no
    // success: the repaired file and the backup both stay, the log says
    // what was lost.
    if (!losses.None()) {
        platform::PrintTo(c.err, "baselift-cli: %s\n",
                     platform::TerminalSafe(messages::RepairLostData(o.path, messages::RepairLosses(losses))).c_str());
        return kExitFailed;
    }
    if (!c.Quiet()) platform::PrintTo(c.out, "%s\n", platform::TerminalSafe(messages::RepairComplete(o.path)).c_str());
    return kExitOk;
}

void AddRepair(CommandLine& line, const Context& c) {
    auto o = std::make_shared<RepairOptions>();
    CLI::App& cmd = line.AddCommand("repair", "Repair a desktop file and print the repair log",
                                    [o, &c] { return Repair(*o, c); });
    cmd.add_option("PATH", o->path, "A desktop file")->required()->type_name("");
    cmd.add_option("--password-file", o->passwordFile, "Read an encrypted file's password from FILE")
        ->type_name("FILE");
}

// ---- verify ------------------------------------------------------------------

void AddVerify(CommandLine& line, const Context& c) {
    auto request = std::make_shared<VerifyRequest>();
    auto passwordFile = std::make_shared<std::string>();
    CLI::App& cmd = line.AddCommand(
        "verify", "Whether a desktop file and a mobile file hold the same records; exit 0 when all match, 1 when any differs",
        [request, passwordFile, &c] {
            // Copied only when the option was given; otherwise the request keeps the state it was
            // created with, and an empty name is not mistaken for a file to read.
            if (!passwordFile->empty()) request->passwordFile = *passwordFile;
            // The status comes straight from the comparison. Whether A and B are of different
            // editions is not examined here, but left to RunVerify.
            return RunVerify(*request, c.out, c.err, c.interactive);
        });
    cmd.add_option("A", request->a, "A desktop or mobile file")->required()->type_name("");
    cmd.add_option("B", request->b, "The file of the other edition")->required()->type_name("");
    cmd.add_flag("--json", request->json, "Print the summary and the differences as one JSON object");
    cmd.add_option("--password-file", *passwordFile, "Read an encrypted desktop file's password from FILE")
        ->type_name("FILE");
}

// "baselift-cli: не удалось записать в стандартный вывод: No space left on device; вывод неполон"
void ReportLostOutput(std::FILE* err, const platform::OutputWriteError& e) {
    platform::PrintTo(err, "baselift-cli: %s\n", messages::OutputLost(platform::SystemErrorText(e.OsError())).c_str());
}

}  // namespace

// Every command of baselift-cli, in the order --help lists them. A new
// command is one Add… function above and one line here.
int RunCli(int argc, char** argv, std::FILE* realOut, std::FILE* err, bool interactive) {
    IgnoreFailedWriteSignals();
    // Commands print to `out`, which keeps the reason of a failed write.
    platform::WatchedOutput watched(realOut);
    std::FILE* const out = watched.Stream();
    CommandLine line(out, err);
    const Context context{out, err, interactive, platform::IsTerminal(realOut), &line};
    AddConversion(line, context, "to-mobile", ConversionDirection::WindowsToAndroid,
                  "Convert a desktop file to a mobile one", "SOURCE followed by \"n\"");
    AddConversion(line, context, "to-desktop", ConversionDirection::AndroidToWindows,
                  "Convert a mobile file to a desktop one", "SOURCE less its last character");
    AddNewFile(line, context, "new-mobile", "Write an empty mobile-edition database", schema::WriteEmptyMobileFile);
    AddNewFile(line, context, "new-desktop", "Write an empty desktop-edition database", WriteEmptyDesktopFile);
    AddInfo(line, context);
    AddDump(line, context);
    AddCheck(line, context);
    AddRepair(line, context);
    AddVerify(line, context);
    try {
        const int status = line.Run(argc, argv);
        // Every command's output is complete only once it is flushed: a
        // full disk or a device that refuses bytes fails the command here
        // even when nothing before noticed. A command that failed has told
        // why already (verify tells of its own lost report).
        if (status == kExitFailed) std::fflush(out);
        else watched.Finish();
        return status;
    } catch (const PasswordCancelledError& e) {
        // A cancel, not a failure: the status a stop at the question gives.
        platform::PrintTo(err, "baselift-cli: %s\n", e.what());
        return ExitStatusOfSignal(SIGINT);
    } catch (const platform::OutputWriteError& e) {
        // A reader that has gone wanted no more: nothing to tell it.
        if (IsClosedPipe(e.OsError())) {
            EndAsClosedPipe();
            return kExitFailed;
        }
        ReportLostOutput(err, e);
        return kExitFailed;
    } catch (const std::exception& e) {
        platform::PrintTo(err, "baselift-cli: %s\n", platform::TerminalSafeLines(platform::MessageWithDetail(e)).c_str());
        try {
            watched.Finish();
        } catch (const platform::OutputWriteError& lost) {
            ReportLostOutput(err, lost);
        }
        return kExitFailed;
    }
}

}  // namespace baselift::cli
