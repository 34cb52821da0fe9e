#include "verify/Verifier.h"

#include <memory>

#include "engine/foundation/NEVVariant.h"
#include "mobile/MobileCursor.h"
#include "mobile/MobileInspection.h"
#include "mobile/MobileStoreError.h"
#include "platform/TerminalText.h"
#include "verify/ComparedTables.h"
#include "verify/KeyOrderedMerge.h"
#include "verify/ReadOnlyDesktopTables.h"
#include "verify/ValueRules.h"
#include "verify/VerifyTexts.h"

namespace baselift::verify {
namespace {

// The largest code the desktop name tables' Word field holds.
constexpr int64_t kMaxDesktopCode = 65535;

// Why the desktop players table would refuse a mobile player it does not
// hold, asked of the desktop file's own unique indexes; empty when nothing
// refuses it (the player is then simply missing).
class PlayerRejection {
public:
    PlayerRejection(ReadOnlyDesktopTables& desktop, const ComparedTable& table)
        : byCode_(desktop.Table(table.desktopTable, "IndexCode")),
          byName_(desktop.Table(table.desktopTable, "IndexName")),
          nameRule_(table.fields[1]) {}

    std::string Reason(RecordCursor& mobile) {
        const FieldValue code = mobile.GetValue("code");
        if (code.IsInteger() && (code.AsInteger() < 0 || code.AsInteger() > kMaxDesktopCode))
            return texts::CodeOutOfRange(code.AsInteger(), kMaxDesktopCode);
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
        const FieldValue name = Normalized(nameRule_, mobile.GetValue("name"));
        if (name.IsText() || name.IsNull()) {
            // The name as the desktop field would store it.
            TNEVVariant key;
            if (name.IsNull())
                key.SetNull(bftWideVarchar);
            else
                key.SetAsWideString(
                    name.AsText().substr(0, nameRule_.desktopSize ? nameRule_.desktopSize : std::u16string::npos));
            if (byName_.FindKey({&key})) {
                const TNEVField& holder = byName_.FieldByName("code");
                const std::string holderCode =
                    ShowValue(holder.IsNull() ? FieldValue() : FieldValue::Integer(holder.AsLargeInt()));
                return name.IsNull() ? texts::NoNameTaken(holderCode) : texts::NameTaken(holderCode);
            }
        }
        return {};
    }

private:
    TNEVTable& byCode_;
    TNEVTable& byName_;
    FieldRule nameRule_;
};

class TableComparison {
public:
    TableComparison(const ComparedTable& table, DesktopSide desktopSide, ReportSink& sink, const StopPoll& stop)
        : table_(table), desktopIsA_(desktopSide == DesktopSide::A), sink_(sink), stop_(stop) {
        summary_.table = table.desktopTable;
    }

    TableSummary Run(KeyedWalk& desktop, KeyedWalk& mobile, PlayerRejection* rejection) {
        MergeByKey(desktop, mobile, [&](MergeStep step, const RecordKey& key) {
            if (step == MergeStep::Both) ComparePair(desktop.Cursor(), mobile.Cursor(), key);
            else if (step == MergeStep::OnlyFirst) Unpaired(true, key, "");
            else Unpaired(false, key, rejection ? rejection->Reason(mobile.Cursor()) : "");
            if (stop_ && stop_()) throw VerificationStopped();
        });
        (desktopIsA_ ? summary_.inA : summary_.inB) = desktop.RecordsRead();
        (desktopIsA_ ? summary_.inB : summary_.inA) = mobile.RecordsRead();
        return summary_;
    }

private:
    Difference Base(DifferenceKind kind, const RecordKey& key) const {
        Difference d;
        d.kind = kind;
        d.table = table_.desktopTable;
        d.keyField = table_.keyField;
        d.key = key.ToString();
        return d;
    }

    void ComparePair(RecordCursor& desktop, RecordCursor& mobile, const RecordKey& key) {
        bool same = true;
        for (const FieldRule& rule : table_.fields) {
            const FieldValue d = desktop.GetValue(rule.name);
            const FieldValue m = mobile.GetValue(rule.name);
            if (ValuesEqual(rule, d, m)) continue;
            same = false;
            const FieldValue nd = Normalized(rule, d), nm = Normalized(rule, m);
            const size_t focus = nd.IsBlob() && nm.IsBlob() ? FirstDifference(nd.AsBlob(), nm.AsBlob()) : 0;
            Difference diff = Base(DifferenceKind::FieldDiffers, key);
            diff.field = rule.name;
            diff.valueA = ShowValue(desktopIsA_ ? nd : nm, focus);
            diff.valueB = ShowValue(desktopIsA_ ? nm : nd, focus);
            sink_.Found(diff);
        }
        ++(same ? summary_.equal : summary_.different);
    }

    void Unpaired(bool inDesktop, const RecordKey& key, const std::string& rejectedBecause) {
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
    TableSummary summary_;
};

std::string Where(const std::string& path, const char* table) { return "'" + path + "', table " + table; }

// The four tables in turn, each walked on both sides at once.
std::vector<TableSummary> CompareAllTables(const std::string& desktopPath, const std::string& mobilePath,
                                           DesktopSide desktopSide, ReportSink& sink, TNEVDatabaseDialogs* dialogs,
                                           const StopPoll& stop) {
    ReadOnlyMobileFile mobile(mobilePath);
    ReadOnlyDesktopTables desktop(desktopPath, dialogs);
    std::vector<TableSummary> summaries;
    for (const ComparedTable& table : ComparedTables()) {
        RecordCursor& desktopCursor = desktop.Cursor(desktop.Table(table.desktopTable, table.desktopIndex));
        std::unique_ptr<MobileCursor> mobileCursor = MobileCursor::ForQuery(mobile.db(), table.mobileQuery);
        KeyedWalk desktopWalk(desktopCursor, table.keyField, Where(desktopPath, table.desktopTable));
        KeyedWalk mobileWalk(*mobileCursor, table.keyField, Where(mobilePath, table.desktopTable));
        std::unique_ptr<PlayerRejection> rejection;
        if (table.players) rejection = std::make_unique<PlayerRejection>(desktop, table);
        summaries.push_back(TableComparison(table, desktopSide, sink, stop).Run(desktopWalk, mobileWalk, rejection.get()));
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
