#include "cli/VerifyCommand.h"

#include <memory>
#include <stdexcept>

#include "cli/CliDatabaseDialogs.h"
#include "cli/Commands.h"
#include "job/FileEdition.h"
#include "platform/PasswordFile.h"
#include "verify/ConversionVerification.h"
#include "verify/Verifier.h"

namespace baselift::cli {
namespace {

// The terminal's questions for a verification: the password of an encrypted
// file, and nothing that would change a file (a damaged file is reported,
// never repaired, by a command that only reads).
class ReadOnlyQuestions : public TNEVDatabaseDialogs {
public:
    explicit ReadOnlyQuestions(CliDatabaseDialogs& terminal) : terminal_(terminal) {}
    bool AskPassword(std::string& password) override { return terminal_.AskPassword(password); }
    bool AskRepair() override { return false; }
    void ShowOldFormat() override {}
    void ShowRepairLog(const std::string&) override {}
    void ShowWait() override {}
    bool WaitProgress(int) override { return false; }
    void CloseWait() override {}

private:
    CliDatabaseDialogs& terminal_;
};

const char* EditionName(Edition e) { return e == Edition::Desktop ? "desktop" : "mobile"; }

Edition KnownEdition(const std::string& path) {
    const Edition e = DetectEdition(path);
    if (e == Edition::Unknown)
        throw std::runtime_error("'" + path + "' is neither a desktop-edition nor a mobile-edition database");
    return e;
}

}  // namespace

int RunVerify(const VerifyRequest& request, std::FILE* out, std::FILE* err, bool interactive) {
    const Edition a = KnownEdition(request.a);
    const Edition b = KnownEdition(request.b);
    if (a == b) {
        std::fprintf(err,
                     "baselift-cli: verify compares one desktop file with one mobile file; '%s' and '%s' are both %s "
                     "files\n",
                     request.a.c_str(), request.b.c_str(), EditionName(a));
        return kExitUsage;
    }
    CliDatabaseDialogs terminal(interactive, err);
    if (request.passwordFile) terminal.SetPassword(platform::ReadPasswordFile(*request.passwordFile));
    ReadOnlyQuestions questions(terminal);

    std::unique_ptr<verify::ReportSink> report;
    if (request.json) report = std::make_unique<verify::JsonReport>(out);
    else report = std::make_unique<verify::TextReport>(out);
    const bool desktopIsA = a == Edition::Desktop;
    const auto tables = verify::VerifyFiles(desktopIsA ? request.a : request.b, desktopIsA ? request.b : request.a,
                                            desktopIsA ? verify::DesktopSide::A : verify::DesktopSide::B, *report,
                                            &questions);
    return verify::AllRecordsMatch(tables) ? kExitOk : kExitFailed;
}

struct ConversionVerificationOnTerminal::State {
    State(bool interactive, std::FILE* err) : terminal(interactive, err), questions(terminal), report(err) {}
    CliDatabaseDialogs terminal;
    ReadOnlyQuestions questions;
    verify::TextReport report;
};

ConversionVerificationOnTerminal::ConversionVerificationOnTerminal(const std::optional<std::string>& passwordFile,
                                                                   bool interactive, std::FILE* err)
    : state_(std::make_unique<State>(interactive, err)) {
    // Its own copy of the password: the job's dialogs give theirs only once.
    if (passwordFile) state_->terminal.SetPassword(platform::ReadPasswordFile(*passwordFile));
}

ConversionVerificationOnTerminal::~ConversionVerificationOnTerminal() = default;

ConversionJob::DestinationCheck ConversionVerificationOnTerminal::Check() {
    // The differences are on the terminal already; the failure names the files.
    return verify::VerifyingCheck({&state_->report, 0, &state_->questions});
}

}  // namespace baselift::cli
