/*
 * Compares a desktop file with a mobile file, either as a command of its own or as the check a
 * conversion runs on its result. RunVerify tells the editions apart, puts the desktop file first
 * for VerifyFiles and turns the table summaries into an exit status.
 * ConversionVerificationOnTerminal instead keeps dialogs and a text report alive and wraps them in
 * a callback for the job.
 */
#include "cli/VerifyCommand.h"

#include <memory>
#include <stdexcept>

#include "cli/CliDatabaseDialogs.h"
#include "job/FailureExplanation.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/StopSignals.h"
#include "job/FileEdition.h"
#include "platform/Console.h"
#include "platform/PasswordFile.h"
#include "platform/TerminalText.h"
#include "verify/ConversionVerification.h"
#include "verify/Verifier.h"

namespace baselift::cli {
namespace {

Edition KnownEdition(const std::string& path) {
    RequireFileToRead(path);
    const Edition e = DetectEdition(path);
    if (e == Edition::Unknown)
        throw std::runtime_error(messages::UnknownEdition(path));
    return e;
}

}  // namespace

int RunVerify(const VerifyRequest& request, std::FILE* out, std::FILE* err, bool interactive) {
    const Edition a = KnownEdition(request.a);
    const Edition b = KnownEdition(request.b);
    // KnownEdition has already thrown for an unknown edition, so equal values mean two files of
    // the same known edition.
    if (a == b) {
        platform::PrintTo(err, "baselift-cli: %s\n",
                     platform::TerminalSafe(messages::BothOfOneEdition(request.a, request.b, a == Edition::Desktop))
                         .c_str());
        return kExitUsage;
    }
    CliDatabaseDialogs terminal(interactive, err);
    if (request.passwordFile) terminal.SetPassword(platform::ReadPasswordFile(*request.passwordFile));

    std::unique_ptr<verify::ReportSink> report;
    if (request.json) report = std::make_unique<verify::JsonReport>(out);
    else report = std::make_unique<verify::TextReport>(out);
    // VerifyFiles takes the desktop file first, while the side value keeps the user's order: with
    // a mobile A and a desktop B, desktop is request.b and the side is B.
    const bool desktopIsA = a == Edition::Desktop;
    const std::string& desktop = desktopIsA ? request.a : request.b;
    std::vector<verify::TableSummary> tables;
    try {
        tables = verify::VerifyFiles(desktop, desktopIsA ? request.b : request.a,
                                     desktopIsA ? verify::DesktopSide::A : verify::DesktopSide::B, *report, &terminal);
    } catch (const std::exception& e) {
        // A wrong password is handled before the general explanation, as it needs the dialogs.
        if (IsWrongPassword(e)) RethrowPasswordFailure(e, terminal, desktop);
        const std::string told = ExplainedPairFailure(desktop, desktopIsA ? request.b : request.a, e);
        // An explanation that adds nothing lets the original exception through unchanged.
        // Otherwise the new error keeps its kind and system code and carries the original along.
        if (told == platform::MessageWithDetail(e)) throw;
        throw ConversionError(told, platform::KindOf(e), platform::OSErrorOf(e), std::current_exception());
    }
    return verify::AllRecordsMatch(tables) ? kExitOk : kExitFailed;
}

struct ConversionVerificationOnTerminal::State {
    // The completion text (or the failure) tells the verdict: the report
    // leaves it out, so it is said once.
    State(bool interactive, std::FILE* err) : terminal(interactive, err), report(err, verify::TextReport::Verdict::Left) {}
    CliDatabaseDialogs terminal;
    verify::TextReport report;
};

ConversionVerificationOnTerminal::ConversionVerificationOnTerminal(const std::optional<std::string>& passwordFile,
                                                                   bool interactive, std::FILE* err)
    : state_(std::make_unique<State>(interactive, err)) {
    // Its own copy of the password: the job's dialogs give theirs only once.
    if (passwordFile) state_->terminal.SetPassword(platform::ReadPasswordFile(*passwordFile));
}

ConversionVerificationOnTerminal::~ConversionVerificationOnTerminal() = default;

// The returned check holds plain pointers into state_, so this object must outlive every use of
// it. Its last member reports a stop once a signal has been recorded.
ConversionJob::DestinationCheck ConversionVerificationOnTerminal::Check() {
    // The differences are on the terminal already; the failure names the files.
    return verify::VerifyingCheck({&state_->report, 0, &state_->terminal, [] { return StopSignal() != 0; }});
}

}  // namespace baselift::cli
