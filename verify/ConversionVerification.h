#pragma once
// The verification that follows a conversion (the command line's --verify,
// the window's check after every copy): the new file verified against its
// source, A the source and B the new file. A difference fails the job.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/components/NEVDatabaseDialogs.h"
#include "job/ConversionJob.h"
#include "verify/Verifier.h"
#include "verify/VerifyReport.h"

namespace baselift::verify {

// The new file does not hold the source's records.
class VerificationFailed : public std::runtime_error {
public:
    VerificationFailed(const std::string& message, int64_t differences)
        : std::runtime_error(message), differences_(differences) {}
    int64_t Differences() const { return differences_; }

private:
    int64_t differences_;
};

struct ConversionVerificationSettings {
    ReportSink* report = nullptr;        // also given every finding (e.g. the command line's text report)
    size_t linesInMessage = 10;          // differences the failure's message lists
    TNEVDatabaseDialogs* dialogs = nullptr;  // the password of an encrypted desktop file
    StopPoll stopRequested{};                // ends the verification early (VerificationStopped)
};

// Verifies `destination` against `source`. Returns the line the completion
// text gains; raises VerificationFailed when anything differs, and the
// stores' errors when a file cannot be read. The report names the new file
// `shownAs` when one is given (the name a result under its partial name is
// about to take), else by its path.
std::string VerifyConversion(ConversionDirection direction, const std::string& source,
                             const std::string& destination, const ConversionVerificationSettings& settings,
                             const std::string& shownAs = {});

// The same as a check for ConversionJob::SetDestinationCheck.
ConversionJob::DestinationCheck VerifyingCheck(ConversionVerificationSettings settings);

}  // namespace baselift::verify
