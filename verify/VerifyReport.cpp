/*
 * Turns the findings of a comparison into text, JSON or a bounded in-memory list, and reduces the
 * per-table counts to a match or no match. Both printed forms need Begin, then a Found per
 * difference, then Finish: the text form prints in Finish the files it stored in Begin, and the
 * JSON form opens its object in Begin and closes it only in Finish. A run that stops early
 * therefore leaves incomplete JSON. Write failures come out as exceptions from whichever call hit
 * them.
 */
#include "verify/VerifyReport.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/Console.h"
#include "platform/TerminalText.h"
#include "verify/VerifyTexts.h"

namespace baselift::verify {
namespace {

void Write(std::FILE* out, const std::string& text) {
    // A short count means the report was cut, so it raises instead of passing as complete.
    if (platform::WriteText(out, text) != text.size())
        throw std::runtime_error(texts::kCannotWriteReport + std::string(std::strerror(errno)));
}

void Flush(std::FILE* out) {
    // Buffered text may fail only when flushed; ferror also catches an error the stream kept from
    // an earlier write.
    if (std::fflush(out) != 0 || std::ferror(out))
        throw std::runtime_error(texts::kCannotWriteReport + std::string(std::strerror(errno)));
}

const char* KindName(DifferenceKind k) {
    switch (k) {
        case DifferenceKind::FieldDiffers: return "field";
        case DifferenceKind::OnlyInA: return "only_in_a";
        case DifferenceKind::OnlyInB: return "only_in_b";
        case DifferenceKind::Rejected: return "rejected";
        case DifferenceKind::ChangedByConversion: return "changed";
    }
    return "";
}

// Padded to `width` characters (not bytes: the headers are Cyrillic), or
// followed by one space when it is that long already.
std::string Padded(const std::string& s, size_t width) {
    size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "в A" is 4 bytes but 3
    // characters, so width 11 adds 8 spaces.
    for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
    return chars >= width ? s + " " : s + std::string(width - chars, ' ');
}

}  // namespace

// A rejected player is also counted in onlyInA or onlyInB, so 3 unpaired with 3 rejected still
// match, while 4 with 3 do not. Changed records are not looked at, and an empty list gives true.
bool AllRecordsMatch(const std::vector<TableSummary>& tables) {
    // Rejected players are unpaired on purpose and do not count.
    for (const TableSummary& t : tables)
        if (t.different > 0 || t.onlyInA + t.onlyInB > t.rejected) return false;
    return true;
}

int64_t ChangedRecords(const std::vector<TableSummary>& tables) {
    int64_t n = 0;
    for (const TableSummary& t : tables) n += t.changed;
    return n;
}

int64_t RejectedRecords(const std::vector<TableSummary>& tables) {
    int64_t n = 0;
    for (const TableSummary& t : tables) n += t.rejected;
    return n;
}

std::string DifferenceLine(const Difference& d) {
    const std::string record = d.table + " " + d.keyField + " " + d.key + ": ";
    switch (d.kind) {
        case DifferenceKind::FieldDiffers:
            return record + texts::FieldDiffers(d.field, d.valueA, d.valueB);
        case DifferenceKind::OnlyInA: return record + texts::kOnlyInA;
        case DifferenceKind::OnlyInB: return record + texts::kOnlyInB;
        case DifferenceKind::Rejected: return record + texts::kOnlyInMobileRejected + d.reason;
        case DifferenceKind::ChangedByConversion: return record + texts::FieldChanged(d.field, d.valueA, d.valueB);
    }
    return record;
}

void TextReport::Begin(const VerifiedFile& a, const VerifiedFile& b) {
    // Copies the path but only the pointer to the edition, whose text must live until Finish.
    a_ = a;
    b_ = b;
}

void TextReport::Found(const Difference& d) { Write(out_, DifferenceLine(d) + "\n"); }

void TextReport::Finish(const std::vector<TableSummary>& tables) {
    // File names may hold anything a terminal acts on.
    std::string s = "A: " + platform::TerminalSafe(a_.path) + " (" + texts::EditionName(a_.edition) + ")\nB: " +
                    platform::TerminalSafe(b_.path) + " (" + texts::EditionName(b_.edition) + ")\n";
    constexpr size_t kWidth = 11;
    for (const char* h : texts::kColumnHeaders) s += Padded(h, kWidth);
    s += "\n";
    for (const TableSummary& t : tables) {
        s += Padded(t.table, kWidth);
        // This order must follow kColumnHeaders after its first entry, or counts land under the
        // wrong heading.
        for (int64_t n : {t.inA, t.inB, t.equal, t.different, t.onlyInA, t.onlyInB, t.rejected, t.changed})
            s += Padded(std::to_string(n), kWidth);
        s += "\n";
    }
    if (verdict_ == Verdict::Shown) s += texts::Verdict(AllRecordsMatch(tables), RejectedRecords(tables), ChangedRecords(tables)) + "\n";
    Write(out_, s);
    Flush(out_);
}

void JsonReport::Begin(const VerifiedFile& a, const VerifiedFile& b) {
    // The paths may hold bytes that are not UTF-8; the replace handler used in each dump
    // substitutes them where the default would throw.
    nlohmann::json ja = {{"path", a.path}, {"edition", a.edition}};
    nlohmann::json jb = {{"path", b.path}, {"edition", b.edition}};
    Write(out_, "{\"a\": " + ja.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                    ", \"b\": " + jb.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                    ", \"differences\": [");
}

void JsonReport::Found(const Difference& d) {
    nlohmann::json j = {{"kind", KindName(d.kind)}, {"table", d.table}, {"key_field", d.keyField}, {"key", d.key}};
    if (d.kind == DifferenceKind::FieldDiffers || d.kind == DifferenceKind::ChangedByConversion) {
        j["field"] = d.field;
        j["a"] = d.valueA;
        j["b"] = d.valueB;
    }
    if (d.kind == DifferenceKind::Rejected) j["reason"] = d.reason;
    // The separator goes before each element, so the array never ends in a comma and nothing need
    // be known about later differences.
    Write(out_, (first_ ? "\n  " : ",\n  ") + j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    first_ = false;
}

void JsonReport::Finish(const std::vector<TableSummary>& tables) {
    nlohmann::json jt = nlohmann::json::array();
    for (const TableSummary& t : tables)
        jt.push_back({{"table", t.table},
                      {"in_a", t.inA},
                      {"in_b", t.inB},
                      {"equal", t.equal},
                      {"different", t.different},
                      {"only_in_a", t.onlyInA},
                      {"only_in_b", t.onlyInB},
                      {"rejected", t.rejected},
                      {"changed", t.changed}});
    // With no difference found, first_ is still true and the array closes as []. "equal" stays
    // true when the only findings are rejected players or changed values.
    Write(out_, std::string(first_ ? "" : "\n") + "], \"tables\": " +
                    jt.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                    ", \"equal\": " + (AllRecordsMatch(tables) ? "true" : "false") + "}\n");
    Flush(out_);
}

void CollectedReport::Found(const Difference& d) {
    // Counts past the limit too: with keep_ at 1000, 1500 findings give a count of 1500 and the
    // first 1000 kept.
    ++count_;
    if (differences_.size() < keep_) differences_.push_back(d);
}

}  // namespace baselift::verify
