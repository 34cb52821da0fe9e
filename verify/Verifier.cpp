#include "verify/Verifier.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "engine/foundation/NEVVariant.h"
#include "mobile/MobileCursor.h"
#include "mobile/MobileInspection.h"
#include "mobile/MobileStoreError.h"
#include "platform/AnsiCodePage.h"
#include "platform/ErrorKind.h"
#include "verify/BlobComparison.h"
#include "platform/TerminalText.h"
#include "verify/ComparedTables.h"
#include "verify/KeyOrderedMerge.h"
#include "verify/LongTextComparison.h"
#include "verify/ReadOnlyDesktopTables.h"
#include "verify/RecordPairing.h"
#include "verify/ValueRules.h"
#include "schema/ConvertedTables.h"
#include "schema/DesktopSchema.h"
#include "mobile/MobileColumn.h"
#include "verify/VerifyTexts.h"

namespace baselift::verify {
namespace {

// The desktop index of a table on one field, from the schema.
std::string IndexOn(const std::string& table, std::string_view field) {
    for (const schema::DesktopTable& t : schema::DesktopTables())
        if (NamesEqual(t.name, table))
            for (const schema::DesktopIndex& i : t.indexes)
                if (NamesEqual(i.field, field)) return std::string(i.name);
    throw std::logic_error("The desktop schema has no index on " + table + "." + std::string(field));
}

// Why the desktop players table would refuse a mobile player it does not
// hold, asked of the desktop file's own unique indexes; empty when nothing
// refuses it (the player is then simply missing).
class PlayerRejection {
public:
    PlayerRejection(ReadOnlyDesktopTables& desktop, const ComparedTable& table)
        : codeRule_(table.fields[0]),
          nameRule_(table.fields[1]),
          codeRange_(IntegerRangeOf(schema::DesktopFieldOf(table.desktopTable, codeRule_.name).sqlType)
                         .value_or(kWordRange)),
          byCode_(desktop.Table(table.desktopTable, IndexOn(table.desktopTable, codeRule_.name))),
          byName_(desktop.Table(table.desktopTable, IndexOn(table.desktopTable, nameRule_.name))) {}

    // `code` and `nameValue`: the mobile player's, as read.
    std::string Reason(const FieldValue& code, const FieldValue& nameValue) {
        if (code.IsInteger() && (code.AsInteger() < codeRange_.lo || code.AsInteger() > codeRange_.hi))
            return texts::CodeOutOfRange(code.AsInteger(), codeRange_.hi);
        // The desktop's unique indexes hold one null like any other value:
        // a second player without a code (or without a name, which is also
        // what an empty or blank name is stored as) is refused as a duplicate.
        if (code.IsInteger() || code.IsNull()) {
            TNEVVariant key;
            if (code.IsNull()) key.SetNull(bftUnsignedInt16);
            else key.SetAsWord(uint16_t(code.AsInteger()));
            if (byCode_.FindKey({&key}))
                return code.IsNull() ? std::string(texts::kNoCodeTaken) : texts::CodeTaken(code.AsInteger());
        }
        const FieldValue given = Normalized(nameRule_, nameValue);
        // A name longer than the desktop field is refused by the field itself.
        if (given.IsText() && nameRule_.desktopText &&
            ChangeOnDesktop(*nameRule_.desktopText, given.AsText()) == TextChange::TooLong)
            return texts::NameTooLong(given.AsText().size(), nameRule_.desktopText->maxUnits);
        // The name as the desktop field would store it.
        const FieldValue name = StoredOnDesktopSide(nameRule_, given);
        if (name.IsText() || name.IsNull()) {
            TNEVVariant key;
            if (name.IsNull())
                key.SetNull(bftWideVarchar);
            else
                key.SetAsWideString(name.AsText());
            if (byName_.FindKey({&key})) {
                const TNEVField& holder = byName_.FieldByName(std::string(codeRule_.name));
                const std::string holderCode =
                    ShowValue(holder.IsNull() ? FieldValue() : FieldValue::Integer(holder.AsLargeInt()));
                return name.IsNull() ? texts::NoNameTaken(holderCode) : texts::NameTaken(holderCode);
            }
        }
        return {};
    }

private:
    FieldRule codeRule_;
    FieldRule nameRule_;
    IntegerRange codeRange_;
    TNEVTable& byCode_;
    TNEVTable& byName_;
};

// One table's comparison, driven by the merge: a pair of first records is
// compared where the cursors stand (BLOBs read side by side in pieces) and
// its differences kept until the merge says whether the pair stands or
// opens runs of one key, which are then paired by content.
class TableComparison : public MergeVisitor {
public:
    TableComparison(const ComparedTable& table, DesktopSide desktopSide, ReportSink& sink, const StopPoll& stop,
                    KeyedWalk& desktop, KeyedWalk& mobile, PlayerRejection* rejection, std::string where)
        : table_(table), desktopIsA_(desktopSide == DesktopSide::A), sink_(sink), stop_(stop), desktop_(desktop),
          mobile_(mobile), rejection_(rejection), where_(std::move(where)) {
        summary_.table = table.desktopTable;
    }

    TableSummary Run() {
        MergeByKey(desktop_, mobile_, *this);
        (desktopIsA_ ? summary_.inA : summary_.inB) = desktop_.RecordsRead();
        (desktopIsA_ ? summary_.inB : summary_.inA) = mobile_.RecordsRead();
        return summary_;
    }

    void Unpaired(bool inDesktop, const RecordKey& key) override {
        Guarded(key, [&] {
            std::string reason;
            if (!inDesktop && rejection_)
                reason = rejection_->Reason(mobile_.Cursor().GetValue(table_.fields[0].name), mobile_.Cursor().GetValue(table_.fields[1].name));
            ReportUnpaired(inDesktop, key, reason);
        });
    }

    void ComparePair(const RecordKey& key) override {
        Guarded(key, [&] {
            pendingDifferences_.clear();
            pendingDesktop_ = Empty(key);
            pendingMobile_ = Empty(key);
            RecordCursor& d = desktop_.Cursor();
            RecordCursor& m = mobile_.Cursor();
            for (size_t i = 0; i < table_.fields.size(); ++i) {
                const FieldRule& rule = table_.fields[i];
                if (rule.kind == ValueKind::Blob) {
                    const std::unique_ptr<BlobValueReader> dv = d.OpenBlob(rule.name), mv = m.OpenBlob(rule.name);
                    const BlobComparison c =
                        CompareBlobs(dv.get(), mv.get(), pendingDesktop_.blobs[i], pendingMobile_.blobs[i]);
                    if (!c.equal) pendingDifferences_.push_back(BlobDiffers(rule, key, c, pendingDesktop_.blobs[i],
                                                                            pendingMobile_.blobs[i]));
                    continue;
                }
                if (rule.kind == ValueKind::Memo) {
                    CompareMemo(rule, key, i);
                    continue;
                }
                pendingDesktop_.values[i] = d.GetValue(rule.name);
                pendingMobile_.values[i] = m.GetValue(rule.name);
                const Comparison how = CompareValues(rule, pendingDesktop_.values[i], pendingMobile_.values[i]);
                if (how != Comparison::Equal)
                    pendingDifferences_.push_back(
                        ValueDiffers(rule, key, pendingDesktop_.values[i], pendingMobile_.values[i], how));
            }
        });
    }

    void PairStands() override {
        for (const Difference& d : pendingDifferences_) sink_.Found(d);
        CountPair(pendingDifferences_);
    }

    void Gather(bool inDesktop, const RecordKey& key) override {
        Guarded(key, [&] {
            RecordCursor& cursor = (inDesktop ? desktop_ : mobile_).Cursor();
            CapturedRecord record = Empty(key);
            for (size_t i = 0; i < table_.fields.size(); ++i) {
                const FieldRule& rule = table_.fields[i];
                if (rule.kind == ValueKind::Blob) {
                    record.blobs[i] = DigestBlob(cursor.OpenBlob(rule.name).get());
                } else if (rule.kind == ValueKind::Memo) {
                    if (const std::unique_ptr<BlobValueReader> stored = cursor.OpenLongText(rule.name))
                        record.texts[i] = DigestLongText(StoredPieces(inDesktop, *stored).get());
                    else
                        record.texts[i] = DigestLongText(PiecesOf(cursor.GetValue(rule.name)).get());
                } else {
                    record.values[i] = cursor.GetValue(rule.name);
                }
            }
            (inDesktop ? desktopRun_ : mobileRun_).push_back(std::move(record));
        });
    }

    void RunsGathered() override {
        desktopRun_.insert(desktopRun_.begin(), std::move(pendingDesktop_));
        mobileRun_.insert(mobileRun_.begin(), std::move(pendingMobile_));
        const RunPairing pairing = PairRuns(table_.fields, desktopRun_, mobileRun_,
                                            [&](const CapturedRecord& a, const CapturedRecord& b) {
                                                return !HasRealDifference(CompareCaptured(a, b));
                                            });
        for (const auto& [d, m] : pairing.pairs) {
            const std::vector<Difference> differences = CompareCaptured(desktopRun_[d], mobileRun_[m]);
            for (const Difference& diff : differences) sink_.Found(diff);
            CountPair(differences);
        }
        for (size_t d : pairing.onlyFirst) ReportUnpaired(true, desktopRun_[d].key, "");
        for (size_t m : pairing.onlySecond) {
            const CapturedRecord& r = mobileRun_[m];
            ReportUnpaired(false, r.key, rejection_ ? rejection_->Reason(r.values[0], r.values[1]) : "");
        }
        desktopRun_.clear();
        mobileRun_.clear();
    }

    void Stepped() override {
        if (stop_ && stop_()) throw VerificationStopped();
    }

private:
    CapturedRecord Empty(const RecordKey& key) const {
        CapturedRecord r;
        r.key = key;
        r.values.resize(table_.fields.size());
        r.blobs.resize(table_.fields.size());
        r.texts.resize(table_.fields.size());
        return r;
    }

    // A text as stored on one side, read in pieces: the desktop's bytes in
    // the code page, the mobile file's UTF-8.
    static std::unique_ptr<TextPieces> StoredPieces(bool desktop, BlobValueReader& bytes) {
        return desktop ? CodePagePieces(bytes) : Utf8Pieces(bytes);
    }

    // A value read whole as text pieces (null for null, a number as its digits).
    static std::unique_ptr<TextPieces> PiecesOf(const FieldValue& value) {
        if (value.IsText()) return WholeTextPieces(value.AsText());
        if (value.IsInteger()) return WholeTextPieces(platform::Utf8ToUtf16(std::to_string(value.AsInteger())));
        if (value.IsNull()) return nullptr;
        throw std::runtime_error("Field does not hold a text");
    }

    // A memo of the current pair: in pieces when either side is larger than
    // the size from which BLOBs are streamed, so that neither is held whole;
    // otherwise read whole and compared by the value rules. Either way each
    // side leaves its digest for pairing runs of one key.
    void CompareMemo(const FieldRule& rule, const RecordKey& key, size_t i) {
        RecordCursor& d = desktop_.Cursor();
        RecordCursor& m = mobile_.Cursor();
        const std::unique_ptr<BlobValueReader> dStored = d.OpenLongText(rule.name), mStored = m.OpenLongText(rule.name);
        const auto large = [](const std::unique_ptr<BlobValueReader>& r) {
            return r && r->Size() > MobileCursor::kStreamedBlobSize;
        };
        LongTextDigest& dDigest = pendingDesktop_.texts[i].emplace();
        LongTextDigest& mDigest = pendingMobile_.texts[i].emplace();
        if (large(dStored) || large(mStored)) {
            const std::unique_ptr<TextPieces> dp = dStored ? StoredPieces(true, *dStored) : PiecesOf(d.GetValue(rule.name));
            const std::unique_ptr<TextPieces> mp = mStored ? StoredPieces(false, *mStored) : PiecesOf(m.GetValue(rule.name));
            const LongTextComparison c = CompareLongTexts(dp.get(), mp.get(), &dDigest, &mDigest);
            if (c.how != Comparison::Equal) pendingDifferences_.push_back(TextDiffers(rule, key, c));
            return;
        }
        FieldValue& dv = pendingDesktop_.values[i];
        FieldValue& mv = pendingMobile_.values[i];
        dv = d.GetValue(rule.name);
        // A small text the mobile cursor left out of the row: as the store would read it.
        if (mStored) {
            std::u16string text, piece;
            for (const auto pieces = Utf8Pieces(*mStored); pieces->Next(piece);) text += piece;
            mv = FieldValue::Text(TrimTrailingControls(std::move(text)));
        } else {
            mv = m.GetValue(rule.name);
        }
        dDigest = DigestLongText(PiecesOf(dv).get());
        mDigest = DigestLongText(PiecesOf(mv).get());
        const Comparison how = CompareValues(rule, dv, mv);
        if (how != Comparison::Equal) pendingDifferences_.push_back(ValueDiffers(rule, key, dv, mv, how));
    }

    Difference TextDiffers(const FieldRule& rule, const RecordKey& key, const LongTextComparison& c) const {
        Difference diff = Base(c.how == Comparison::Different ? DifferenceKind::FieldDiffers
                                                              : DifferenceKind::ChangedByConversion,
                               key);
        diff.field = rule.name;
        diff.valueA = desktopIsA_ ? c.shownDesktop : c.shownMobile;
        diff.valueB = desktopIsA_ ? c.shownMobile : c.shownDesktop;
        return diff;
    }

    // Running out of memory names the record, never only the allocator.
    template <typename Work>
    void Guarded(const RecordKey& key, const Work& work) {
        try {
            work();
        } catch (const std::bad_alloc&) {
            throw platform::KindedError(texts::OutOfMemoryAt(where_, table_.keyField, key.ToString()),
                                        platform::ErrorKind::OutOfMemory);
        } catch (const std::exception& e) {
            // A store's own allocator (SQLite's, the engine's) says so by its kind.
            if (platform::KindOf(e) != platform::ErrorKind::OutOfMemory) throw;
            throw platform::KindedError(
                texts::OutOfMemoryAt(where_, table_.keyField, key.ToString()) + ": " + platform::MessageWithDetail(e),
                platform::ErrorKind::OutOfMemory);
        }
    }

    Difference Base(DifferenceKind kind, const RecordKey& key) const {
        Difference d;
        d.kind = kind;
        d.table = table_.desktopTable;
        d.keyField = table_.keyField;
        d.key = key.ToString();
        return d;
    }

    // `how` is not Equal: a real difference or the conversion's change.
    Difference ValueDiffers(const FieldRule& rule, const RecordKey& key, const FieldValue& d, const FieldValue& m,
                            Comparison how) const {
        const FieldValue nd = Normalized(rule, d), nm = Normalized(rule, m);
        Difference diff = Base(how == Comparison::Different ? DifferenceKind::FieldDiffers
                                                            : DifferenceKind::ChangedByConversion,
                               key);
        diff.field = rule.name;
        diff.valueA = ShowValue(desktopIsA_ ? nd : nm);
        diff.valueB = ShowValue(desktopIsA_ ? nm : nd);
        return diff;
    }

    // A record differs when a field does; it is changed by the conversion
    // when every field that is not equal is such a change.
    static bool HasRealDifference(const std::vector<Difference>& differences) {
        for (const Difference& d : differences)
            if (d.kind != DifferenceKind::ChangedByConversion) return true;
        return false;
    }

    void CountPair(const std::vector<Difference>& differences) {
        ++(differences.empty()                  ? summary_.equal
           : HasRealDifference(differences)     ? summary_.different
                                                : summary_.changed);
    }

    Difference BlobDiffers(const FieldRule& rule, const RecordKey& key, const BlobComparison& c,
                           const BlobDigest& d, const BlobDigest& m) const {
        Difference diff = Base(DifferenceKind::FieldDiffers, key);
        diff.field = rule.name;
        const std::string shownD = ShowBlobPart(d.size, c.fromA, c.shownA);
        const std::string shownM = ShowBlobPart(m.size, c.fromB, c.shownB);
        diff.valueA = desktopIsA_ ? shownD : shownM;
        diff.valueB = desktopIsA_ ? shownM : shownD;
        return diff;
    }

    // The differences of two captured records, keyed as the desktop one.
    std::vector<Difference> CompareCaptured(const CapturedRecord& d, const CapturedRecord& m) const {
        std::vector<Difference> differences;
        for (size_t i = 0; i < table_.fields.size(); ++i) {
            const FieldRule& rule = table_.fields[i];
            if (rule.kind == ValueKind::Blob) {
                const BlobComparison c = CompareDigests(d.blobs[i], m.blobs[i]);
                if (!c.equal) differences.push_back(BlobDiffers(rule, d.key, c, d.blobs[i], m.blobs[i]));
            } else if (i < d.texts.size() && i < m.texts.size() && d.texts[i] && m.texts[i]) {
                const LongTextComparison c = CompareLongTextDigests(*d.texts[i], *m.texts[i]);
                if (c.how != Comparison::Equal) differences.push_back(TextDiffers(rule, d.key, c));
            } else if (const Comparison how = CompareValues(rule, d.values[i], m.values[i]);
                       how != Comparison::Equal) {
                differences.push_back(ValueDiffers(rule, d.key, d.values[i], m.values[i], how));
            }
        }
        return differences;
    }

    void ReportUnpaired(bool inDesktop, const RecordKey& key, const std::string& rejectedBecause) {
        const bool inA = inDesktop == desktopIsA_;
        ++(inA ? summary_.onlyInA : summary_.onlyInB);
        Difference d = Base(inA ? DifferenceKind::OnlyInA : DifferenceKind::OnlyInB, key);
        if (!rejectedBecause.empty()) {
            d.kind = DifferenceKind::Rejected;
            d.reason = rejectedBecause;
            ++summary_.rejected;
        }
        sink_.Found(d);
    }

    const ComparedTable& table_;
    bool desktopIsA_;
    ReportSink& sink_;
    const StopPoll& stop_;
    KeyedWalk& desktop_;
    KeyedWalk& mobile_;
    PlayerRejection* rejection_;
    std::string where_;  // both files and the table, for an error
    TableSummary summary_;

    // The pair ComparePair compared, until the merge says what it opened.
    std::vector<Difference> pendingDifferences_;
    CapturedRecord pendingDesktop_, pendingMobile_;
    // The rest of two runs of one key.
    std::vector<CapturedRecord> desktopRun_, mobileRun_;
};

// The four tables in turn, each walked on both sides at once.
std::vector<TableSummary> CompareAllTables(const std::string& desktopPath, const std::string& mobilePath,
                                           DesktopSide desktopSide, ReportSink& sink, TNEVDatabaseDialogs* dialogs,
                                           const StopPoll& stop) {
    ReadOnlyMobileFile mobile(mobilePath);
    ReadOnlyDesktopTables desktop(desktopPath, dialogs);
    std::vector<TableSummary> summaries;
    for (const ComparedTable& table : ComparedTables()) {
        RecordCursor& desktopCursor = desktop.Cursor(desktop.Table(table.desktopTable, table.desktopIndex));
        std::unique_ptr<MobileCursor> mobileCursor =
            MobileCursor::ForTable(mobile.db(), table.mobileTable, nullptr, table.mobileOrder, LongTexts::Streamed);
        KeyedWalk desktopWalk(desktopCursor, table.keyField, texts::OneFile(desktopPath, table.desktopTable));
        KeyedWalk mobileWalk(*mobileCursor, table.keyField, texts::OneFile(mobilePath, table.desktopTable));
        std::unique_ptr<PlayerRejection> rejection;
        if (table.players) rejection = std::make_unique<PlayerRejection>(desktop, table);
        const std::string where = texts::BothFiles(desktopPath, mobilePath, table.desktopTable);
        summaries.push_back(
            TableComparison(table, desktopSide, sink, stop, desktopWalk, mobileWalk, rejection.get(), where).Run());
    }
    sink.Finish(summaries);
    return summaries;
}

}  // namespace

std::vector<TableSummary> VerifyFiles(const std::string& desktopPath, const std::string& mobilePath,
                                      DesktopSide desktopSide, ReportSink& sink, TNEVDatabaseDialogs* dialogs,
                                      const StopPoll& stopRequested) {
    const VerifiedFile desktopFile{desktopPath, "desktop"}, mobileFile{mobilePath, "mobile"};
    if (desktopSide == DesktopSide::A) sink.Begin(desktopFile, mobileFile);
    else sink.Begin(mobileFile, desktopFile);

    try {
        return CompareAllTables(desktopPath, mobilePath, desktopSide, sink, dialogs, stopRequested);
    } catch (const MobileStoreError& e) {
        // SQLite's messages ("database is locked") do not say which file.
        const std::string message = e.what();
        if (message.find(mobilePath) != std::string::npos) throw;
        throw MobileStoreError("\"" + platform::OneLine(mobilePath) + "\": " + message, e.Kind(), e.OSError(),
                               e.SqliteCode());
    }
}

}  // namespace baselift::verify
