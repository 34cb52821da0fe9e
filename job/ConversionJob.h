#pragma once
// The conversion job: what the Start button does.
//
// Every Post stands on its own: no transaction spans the copy. The steps of
// Run, in order (each is named where it is done):
//
//   1. Nothing to do: an empty source box ends the job at once.
//   2. Close both stores: a store left open by an earlier job is closed.
//   3. Check the source: it exists, is a regular file, holds the edition
//      the direction reads (by its first bytes) and no other program has it
//      open; else the job ends with a message saying what is wrong, and
//      nothing is written.
//   4. The destination D: derived from the source path and the direction,
//      or a path the caller chose. When D is a symbolic link, the file it
//      leads to is the one replaced (the link stays), unless another user
//      put the link in a shared folder (then the job is refused). The
//      partial name beside that file ("D.partial", PartialFile.h) is
//      looked at: another job's claim there refuses this one at once,
//      naming it, and so does anything no job of this user left there.
//   5. Ask before replacing: a file at D is replaced only when the user
//      agrees, and never while another program has it open; a folder at D
//      is never replaced. A partial file an earlier job left is replaced
//      once the user agrees, asked in the same words (without a question
//      where none can be asked: the job says so and goes on).
//   5a. Open the source (asking for its password): a source that cannot be
//      opened ends the job before anything is written.
//   6. Create the partial file for this job alone, exclusively, with the
//      final permission bits before its first byte (those of the file it
//      replaces, no more than the source's when the source is encrypted,
//      narrowed by the umask), and hold it until the job ends: both stores
//      reach it through the held file, never through its name. Write the
//      empty destination into it.
//   7. Point the stores at their files: a mobile source is opened
//      read-only, a desktop source is never repaired without asking.
//   8. Show D in the window.
//   9. Open both stores and the tables of the copy.
//  10. Copy the four tables record by record (games, players, events,
//      sites) with a progress step, one round of event processing and a
//      poll of StopRequested after every source record. A player the
//      desktop table refuses (a constraint, a value out of range) is
//      skipped and added to the job's list of skipped players, which the
//      caller shows once (SkippedPlayers); any other failure ends the job.
//  11. Close both stores (committing what they hold).
//  12. Check the result against its source, when the caller asked for a
//      check (SetDestinationCheck); what the check raises fails the job,
//      and a stop asked for during the check stops it.
//  13. Make the result durable and put it in place: flush the partial file
//      to stable storage, rename it over D in one step (only while its name
//      still leads to the file this job wrote, checked again after) and
//      flush the folder.
//  14. Tell the user the conversion is complete (with the check's line).
//  15. Show D in the file manager.
//  16. Give the window its title back.
//
// A failure after step 6 closes both stores, keeps the partial file (the
// records posted so far are there to look at) and raises ConversionError
// naming it; a failure before any record was copied removes it. A disk
// without room is told with what the partial file takes, that removing it
// frees that, and advice that can work on that disk (NoRoomAdvice). A partial
// that a failing disk (or memory) may have left half-written is checked
// first (SetPartialCheck): one that does not check clean is named as
// damaged, with the way to recover it, never as keeping the records. A stop
// does the same and returns Stopped. Either way a file at D is untouched.
// The controls are disabled only while the tables are copied and are
// enabled again on every path.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/DesktopStore.h"
#include "job/JobUi.h"
#include "job/MobileEditionStore.h"
#include "job/NoRoomMessage.h"
#include "job/ValueRules.h"
#include "job/SkippedPlayers.h"
#include "platform/ErrorKind.h"
#include "platform/HeldFile.h"

namespace schema {
struct ConvertedTable;
}

namespace baselift {

enum class ConversionDirection {
    WindowsToAndroid,  // desktop .bbp -> mobile .bbpn
    AndroidToWindows,  // mobile .bbpn -> desktop .bbp
};

// D from S by text alone: S + "n", or S less its last character.
std::string DestinationPath(ConversionDirection direction, const std::string& source);

// The failure of a job: the cause's message, then what became of the
// destination. Kind and operating-system error are the cause's, so a caller
// can tell a full disk from a damaged source.
class ConversionError : public platform::KindedError {
public:
    explicit ConversionError(const std::string& message,
                             platform::ErrorKind kind = platform::ErrorKind::Failure, int osError = 0,
                             std::exception_ptr cause = nullptr)
        : platform::KindedError(message, kind, osError), cause_(std::move(cause)) {}

    // The exception that ended the job (null for the job's own checks), for
    // a caller that needs more of it than its kind.
    const std::exception_ptr& Cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

class ConversionJob {
public:
    enum class Outcome {
        NothingToDo,  // the source box was empty
        Declined,     // the user kept the existing destination
        Completed,
        Stopped,      // StopRequested: the partial result is kept (PartialPath)
    };

    ConversionJob(MobileEditionStore& mobile, DesktopStore& desktop, JobUi& ui)
        : mobile_(mobile), desktop_(desktop), ui_(ui) {}

    // Converts `source` to DestinationPath(direction, source). Raises
    // ConversionError on a failure of the job.
    Outcome Run(ConversionDirection direction, const std::string& source);
    // Converts `source` to `destination`, a path the caller chose.
    Outcome Run(ConversionDirection direction, const std::string& source, const std::string& destination);

    // The file the last job built its destination in; after a failure or a
    // stop it holds the records copied so far (empty when none is kept).
    const std::string& PartialPath() const { return partial_; }
    // The file whose replacement the user declined (Outcome::Declined): the
    // destination, or a partial file an earlier job left.
    const std::string& DeclinedPath() const { return declined_; }
    // True once the last job had its source open and began to write its
    // destination (step 6): a failure after that is one of the destination
    // or of the copy, not of opening the source.
    bool DestinationStarted() const { return destinationStarted_; }
    // The players the last job skipped, in the order it met them.
    const std::vector<SkippedPlayer>& SkippedPlayers() const { return skipped_.Players(); }

    // An optional check of the finished destination against its source, run
    // once both stores are closed and before the completion text, on the
    // result under its partial name (`result` is that name, `destination`
    // the name it will have, for what the check shows): a result that fails
    // it never replaces a file. It returns a line the completion text gains
    // ("" for none); what it raises fails the job like a failed copy.
    using DestinationCheck = std::function<std::string(ConversionDirection direction, const std::string& source,
                                                       const std::string& result,
                                                       const std::string& destination)>;
    void SetDestinationCheck(DestinationCheck check) { check_ = std::move(check); }

    // An optional structural check of a partial result that a failed write
    // may have left damaged (a failure of the disk or of memory while the
    // tables were copied): true when `partial` checks clean. Only a partial
    // that checks clean is said to keep the records copied so far; without
    // a check such a partial is said to need one.
    using PartialCheck = std::function<bool(ConversionDirection direction, const std::string& partial)>;
    void SetPartialCheck(PartialCheck check) { partialCheck_ = std::move(check); }

private:
    struct Stop {};  // thrown from a progress step when the user asked to stop

    void CheckSource(ConversionDirection direction, const std::string& source) const;
    bool ConfirmReplace(const std::string& destination);
    void OpenSource(bool toMobile, const std::string& source);
    void OpenStores(bool toMobile, const std::string& source);
    std::string CheckResult(ConversionDirection direction, const std::string& source, const std::string& destination);
    // False when a store failed to close (what it held may be half-written).
    bool CloseStoresQuietly();
    void PutResultInPlace(const std::string& destination);
    std::string KeptPartialText(const std::string& destination) const;
    // The kept text when the partial checks clean, else what became of it,
    // with the way to recover it when `adviseRecovery` (not on a disk that
    // has no room, where the advice is NoRoomAdvice's).
    std::string DamagedPartialText(ConversionDirection direction, const std::string& destination,
                                   bool adviseRecovery = true) const;
    NoRoomFacts NoRoomFactsOf(int osError, const std::string& source, const std::string& destination) const;

    void CopyDesktopToMobile();
    void CopyMobileToDesktop();
    // A table's fields with what the destination field stores of a text
    // (set only for a desktop destination; none where a text is stored as it is).
    struct TableRules {
        const schema::ConvertedTable* table = nullptr;
        std::vector<std::optional<DesktopTextRule>> text;  // per field of table->fields
    };
    static TableRules RulesOf(const schema::ConvertedTable& table, bool toDesktop);
    // Copies field k, noting how the destination changes its value: a
    // change is told once the record is stored (RecordStored), a text too
    // long for its field at once (the destination then refuses the record).
    void CopyField(const TableRules& rules, size_t k, RecordCursor& from, RecordCursor& to);
    // The key of the record being copied ("7", "null").
    std::string RecordKeyText() const;
    // "BParty nomer 7, поле kom_name: " for the record being copied.
    std::string ValueRecordText(const TableRules& rules, size_t k) const;
    ValueChange ChangeOf(const TableRules& rules, size_t k, std::string what) const;
    void BeginRecord();
    void RecordStored();
    // How one code/name table is copied; the directions differ only in these.
    struct NameTableCopy {
        const char* caption;
        RecordCursor& from;
        RecordCursor& to;
        // The progress maximum: the source's record count, or the number of
        // its last record (a query on the mobile side counts by walking).
        enum class Count { ByRecordCount, ByLastRecNo } count;
        // Whose notifications are suspended while the table is copied.
        enum class Suspend { Source, Destination } suspend;
        // A record the destination refuses: the job stops, or the record is
        // skipped and listed (SkippedPlayerList).
        enum class OnRejection { Stop, ReportAndSkip } onRejection;
        // What the destination stores of each field.
        TableRules rules;
        // The source table's name, for the messages about its values.
        const char* sourceTable = "";
        // The destination table's name, for the message about a record it refuses.
        const char* destinationTable = "";
    };
    void CopyNameTable(const NameTableCopy& how);
    int64_t CodeOfRejected(const NameTableCopy& how);
    void CopyNameTableToMobile(const char* caption, const schema::ConvertedTable& table, RecordCursor& from,
                               RecordCursor& to);
    void CopyNameTableToDesktop(const char* caption, const schema::ConvertedTable& table, RecordCursor& from,
                                RecordCursor& to);
    void CopyPlayersToDesktop(RecordCursor& from, RecordCursor& to);
    // One game; running out of memory on it ends the job naming the source
    // file and the game (a bare allocator failure names nothing).
    void CopyGame(RecordCursor& from, RecordCursor& to);
    // First (or Next) of the source's games; `read` counts the games reached.
    void StepGames(RecordCursor& games, int64_t& read, bool first);
    void ProgressStep();

    MobileEditionStore& mobile_;
    DesktopStore& desktop_;
    std::string source_;  // the running job's source file
    JobUi& ui_;
    DestinationCheck check_;
    PartialCheck partialCheck_;
    // Whether a file lay at the destination when the job began: only then
    // is the user told that it was not changed.
    bool destinationExisted_ = false;
    int64_t position_ = 0;
    // The source table being copied (position_ records of it are done), for
    // the place of a failure.
    std::string copyingTable_;  // the table being copied, for a damage message
    // The games phase: how many games the source has, and whether all are
    // copied (for the estimate of a finished result's size).
    int64_t gamesTotal_ = 0;
    bool gamesDone_ = false;
    std::string partial_;
    std::string declined_;
    SkippedPlayerList skipped_;
    // The partial file while the job runs (its claim keeps a second job for
    // the same destination off it).
    std::unique_ptr<platform::HeldFile> held_;
    // The encrypted source a mobile result is a clear copy of (empty when
    // the source is not encrypted): the result may be read by no one the
    // source does not let read it.
    std::string clearCopyOf_;
    bool copyStarted_ = false;
    bool destinationStarted_ = false;

    // The games' rules, the key of the record being copied and the changes
    // of its values, told once it is stored (the vector is reused).
    TableRules gameRules_;
    FieldValue recordKey_;
    std::vector<ValueChange> pendingChanges_;

    // The cursors of the current job (owned by their stores).
    RecordCursor* mobilePlayers_ = nullptr;
    RecordCursor* mobileEvents_ = nullptr;
    RecordCursor* mobileSites_ = nullptr;
    RecordCursor* mobileGamesQuery_ = nullptr;
    RecordCursor* desktopGames_ = nullptr;
    RecordCursor* desktopPlayers_ = nullptr;
    RecordCursor* desktopEvents_ = nullptr;
    RecordCursor* desktopSites_ = nullptr;
};

}  // namespace baselift
