#pragma once
// `baselift-cli verify A B [--json]`: whether a desktop file and a mobile
// file hold the same games, players, events and sites. A and B are one file
// of each edition, in either order, told apart by their contents.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "job/ConversionJob.h"

namespace baselift::cli {

struct VerifyRequest {
    std::string a, b;
    bool json = false;
    std::optional<std::string> passwordFile;  // for an encrypted desktop file
};

// Prints the report (text or one JSON object) to `out`. Returns kExitOk when
// every record matches (rejected players aside), kExitFailed when anything
// differs, kExitUsage when A and B are not one file of each edition. A file
// that cannot be read raises, naming it.
int RunVerify(const VerifyRequest& request, std::FILE* out, std::FILE* err, bool interactive);

// --verify of to-mobile and to-desktop: the new file verified against the
// source before the completion text, the text report on `err`; a difference
// fails the job. Lives as long as the job it checks.
class ConversionVerificationOnTerminal {
public:
    ConversionVerificationOnTerminal(const std::optional<std::string>& passwordFile, bool interactive,
                                     std::FILE* err);
    ~ConversionVerificationOnTerminal();
    ConversionJob::DestinationCheck Check();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace baselift::cli
