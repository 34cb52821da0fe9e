#pragma once
// What a verification finds, and its two printed forms.
//
// The comparison hands every finding to a ReportSink as it is found, so a
// pair of files with a million differences is reported without holding them:
// the text form prints one line per difference and then the table of
// counts; the JSON form prints one object whose "differences" array is
// written element by element, followed by "tables" and "equal".
//
// Sides are named A and B in the order the user gave the files.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace baselift::verify {

enum class DifferenceKind {
    FieldDiffers,  // both files hold the record; one field differs
    OnlyInA,
    OnlyInB,
    Rejected,      // a mobile player the desktop table refuses: only in the mobile file, and expected so
    ChangedByConversion,  // both files hold the record; a field differs as the desktop field had to store it
};

struct Difference {
    DifferenceKind kind = DifferenceKind::FieldDiffers;
    std::string table;     // as the desktop file names it: BParty, p_name, Event, Site
    std::string keyField;  // nomer or code
    std::string key;       // RecordKey::ToString()
    std::string field;     // FieldDiffers and ChangedByConversion only
    std::string valueA;    // FieldDiffers and ChangedByConversion only: ShowValue of each side
    std::string valueB;
    std::string reason;    // Rejected only: why the desktop table refuses the record
};

struct TableSummary {
    std::string table;
    int64_t inA = 0, inB = 0;
    int64_t equal = 0, different = 0;
    int64_t onlyInA = 0, onlyInB = 0;
    int64_t rejected = 0;  // counted in onlyInA or onlyInB as well
    int64_t changed = 0;   // records paired whose only differences are the conversion's changes
};

struct VerifiedFile {
    std::string path;
    const char* edition;  // "desktop" or "mobile"
};

// True when every record has its equal in the other file, rejected players
// and values changed by the conversion aside.
bool AllRecordsMatch(const std::vector<TableSummary>& tables);
// Records changed by the conversion and players rejected, over all tables.
int64_t ChangedRecords(const std::vector<TableSummary>& tables);
int64_t RejectedRecords(const std::vector<TableSummary>& tables);

class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void Begin(const VerifiedFile& a, const VerifiedFile& b) = 0;
    virtual void Found(const Difference& d) = 0;
    virtual void Finish(const std::vector<TableSummary>& tables) = 0;
};

// One line per difference, then the table of counts and a last line that
// says whether everything matches.
class TextReport : public ReportSink {
public:
    // Without its verdict, the table ends the report: the caller tells the
    // verdict itself (a conversion's completion text or failure).
    enum class Verdict { Shown, Left };
    explicit TextReport(std::FILE* out, Verdict verdict = Verdict::Shown) : out_(out), verdict_(verdict) {}
    void Begin(const VerifiedFile& a, const VerifiedFile& b) override;
    void Found(const Difference& d) override;
    void Finish(const std::vector<TableSummary>& tables) override;

private:
    std::FILE* out_;
    Verdict verdict_;
    VerifiedFile a_{"", ""}, b_{"", ""};
};

// One JSON object: {"a": {"path", "edition"}, "b": {...}, "differences": [...],
// "tables": [...], "equal": bool}.
class JsonReport : public ReportSink {
public:
    explicit JsonReport(std::FILE* out) : out_(out) {}
    void Begin(const VerifiedFile& a, const VerifiedFile& b) override;
    void Found(const Difference& d) override;
    void Finish(const std::vector<TableSummary>& tables) override;

private:
    std::FILE* out_;
    bool first_ = true;
};

// Keeps the counts and the first `keep` differences, so that a report held
// in memory stays bounded; for the window's message and for tests.
class CollectedReport : public ReportSink {
public:
    explicit CollectedReport(size_t keep = 1000) : keep_(keep) {}
    void Begin(const VerifiedFile&, const VerifiedFile&) override {}
    void Found(const Difference& d) override;
    void Finish(const std::vector<TableSummary>& tables) override { tables_ = tables; }

    const std::vector<Difference>& Differences() const { return differences_; }
    int64_t DifferenceCount() const { return count_; }  // all found, kept or not
    const std::vector<TableSummary>& Tables() const { return tables_; }
    bool AllMatch() const { return AllRecordsMatch(tables_); }

private:
    size_t keep_;
    int64_t count_ = 0;
    std::vector<Difference> differences_;
    std::vector<TableSummary> tables_;
};

// The line TextReport prints for one difference (without the line break).
std::string DifferenceLine(const Difference& d);

}  // namespace baselift::verify
