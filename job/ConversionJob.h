#pragma once
// The conversion job: what the Start button does.
//
// From the source path S and the direction it derives the destination D,
// asks before replacing a file at D, writes the empty database of the
// destination edition there, opens both stores and copies the four tables
// record by record (games, players, events, sites), with a progress step and
// one round of GUI event processing after every source record. Every Post
// stands on its own: no transaction spans the copy.
//
// Failures are exceptions that leave Run; the caller shows the message. The
// controls are disabled only while the tables are copied and are enabled
// again on every path; a store left open by a failed job is closed by the
// next one.

#include <functional>
#include <string>

#include "job/DesktopStore.h"
#include "job/JobUi.h"
#include "job/MobileEditionStore.h"

namespace baselift {

enum class ConversionDirection {
    WindowsToAndroid,  // desktop .bbp -> mobile .bbpn
    AndroidToWindows,  // mobile .bbpn -> desktop .bbp
};

// D from S by text alone: S + "n", or S less its last character.
std::string DestinationPath(ConversionDirection direction, const std::string& source);

class ConversionJob {
public:
    enum class Outcome {
        NothingToDo,  // the source box was empty
        Declined,     // the user kept the existing destination
        Completed,
    };

    ConversionJob(MobileEditionStore& mobile, DesktopStore& desktop, JobUi& ui)
        : mobile_(mobile), desktop_(desktop), ui_(ui) {}

    // Converts `source` to DestinationPath(direction, source).
    Outcome Run(ConversionDirection direction, const std::string& source);
    // Converts `source` to `destination`, a path the caller chose.
    Outcome Run(ConversionDirection direction, const std::string& source, const std::string& destination);

    // An optional check of the finished destination against its source, run
    // once both stores are closed and before the completion text. It returns
    // a line the completion text gains ("" for none); what it raises fails
    // the job like a failed copy.
    using DestinationCheck = std::function<std::string(ConversionDirection direction, const std::string& source,
                                                       const std::string& destination)>;
    void SetDestinationCheck(DestinationCheck check) { check_ = std::move(check); }

private:
    void CopyDesktopToMobile();
    void CopyMobileToDesktop();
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
        // reported ("code name") and skipped.
        enum class OnRejection { Stop, ReportAndSkip } onRejection;
        // The source table's name, for the messages about its values.
        const char* sourceTable = "";
    };
    void CopyNameTable(const NameTableCopy& how);
    int64_t CodeOfRejected(const NameTableCopy& how);
    void CopyNameTableToMobile(const char* caption, RecordCursor& from, RecordCursor& to);
    void CopyNameTableToDesktop(const char* caption, RecordCursor& from, RecordCursor& to);
    void CopyPlayersToDesktop(RecordCursor& from, RecordCursor& to);
    static void CopyGame(RecordCursor& from, RecordCursor& to);
    void ProgressStep();

    MobileEditionStore& mobile_;
    DesktopStore& desktop_;
    JobUi& ui_;
    DestinationCheck check_;
    int64_t position_ = 0;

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
