/*
 * Verifies a finished conversion by comparing the new file with its source and turning the
 * findings into a verdict line or an exception. The findings pass through one sink that forwards
 * them to a collector and, if set, to the caller's report. The collector decides the outcome and
 * supplies the failure message, so it is present even when the caller wants no report.
 */
#include "verify/ConversionVerification.h"

#include "verify/Verifier.h"
#include "verify/VerifyTexts.h"

namespace baselift::verify {
namespace {

// Hands every finding to two sinks; the second one sees the file at
// `path` under the name `shownAs`.
class BothReports : public ReportSink {
public:
    BothReports(ReportSink& first, ReportSink* second, std::string path, std::string shownAs)
        : first_(first), second_(second), path_(std::move(path)), shownAs_(std::move(shownAs)) {}
    void Begin(const VerifiedFile& a, const VerifiedFile& b) override {
        first_.Begin(a, b);
        if (second_) second_->Begin(Shown(a), Shown(b));
    }
    void Found(const Difference& d) override {
        first_.Found(d);
        if (second_) second_->Found(d);
    }
    void Finish(const std::vector<TableSummary>& tables) override {
        first_.Finish(tables);
        if (second_) second_->Finish(tables);
    }

private:
    VerifiedFile Shown(const VerifiedFile& f) const {
        // The new file can come as either `a` or `b`, so it is recognised by its path, not its
        // position.
        if (shownAs_.empty() || f.path != path_) return f;
        return {shownAs_, f.edition};
    }

    ReportSink& first_;
    ReportSink* second_;
    std::string path_;
    std::string shownAs_;
};

std::string FailureMessage(const std::string& source, const std::string& destination,
                           const CollectedReport& report) {
    // The real differences; rejected players and the conversion's own
    // changes were told already and do not fail it.
    int64_t differences = 0;
    // Rejected records are taken off the sum: 2 different, 3 only in A and 1 rejected count as 4.
    for (const TableSummary& t : report.Tables()) differences += t.different + t.onlyInA + t.onlyInB - t.rejected;
    std::string m = texts::VerificationFailed(source, destination, differences);
    for (const Difference& d : report.Differences())
        if (d.kind != DifferenceKind::Rejected && d.kind != DifferenceKind::ChangedByConversion)
            m.append("\n").append(DifferenceLine(d));
    // Compares what was kept before the filter above: 10 kept of 12 counted adds the dots.
    if (int64_t(report.Differences().size()) < report.DifferenceCount()) m.append("\n...");
    return m;
}

}  // namespace

std::string VerifyConversion(ConversionDirection direction, const std::string& source,
                             const std::string& destination, const ConversionVerificationSettings& settings,
                             const std::string& shownAs) {
    CollectedReport collected(settings.linesInMessage);
    BothReports both(collected, settings.report, destination, shownAs);
    const bool toMobile = direction == ConversionDirection::WindowsToAndroid;
    // The desktop file goes first in both directions; the side argument tells whether it is the
    // source (A) or the new file (B).
    VerifyFiles(toMobile ? source : destination, toMobile ? destination : source,
                toMobile ? DesktopSide::A : DesktopSide::B, both, settings.dialogs, settings.stopRequested);
    if (!collected.AllMatch())
        throw VerificationFailed(FailureMessage(source, destination, collected), collected.DifferenceCount());
    return texts::Verdict(true, RejectedRecords(collected.Tables()), ChangedRecords(collected.Tables()));
}

ConversionJob::DestinationCheck VerifyingCheck(ConversionVerificationSettings settings) {
    // The settings are copied but their pointers are not: the report and dialogs must outlive the
    // returned check.
    return [settings](ConversionDirection direction, const std::string& source, const std::string& result,
                      const std::string& destination) {
        // Reads the file at `result`, yet reports it as `destination`.
        return VerifyConversion(direction, source, result, settings, destination);
    };
}

}  // namespace baselift::verify
