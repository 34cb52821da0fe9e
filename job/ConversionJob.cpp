#include "job/ConversionJob.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "job/JobTexts.h"
#include "platform/AnsiCodePage.h"

namespace baselift {
namespace {

// The games' plain fields in the order they are copied; pos_mas follows.
constexpr const char* kGameFields[] = {"nomer", "w_name", "b_name", "event_name", "site_name", "data",
                                       "rnd",   "result", "info",   "rasmer",     "kom_name"};
constexpr const char* kGameBlob = "pos_mas";

// Resumes a cursor's notifications when a phase ends, however it ends.
class NotificationsSuspended {
public:
    explicit NotificationsSuspended(RecordCursor& c) : c_(c) { c_.SuspendNotifications(); }
    ~NotificationsSuspended() { c_.ResumeNotifications(); }
    NotificationsSuspended(const NotificationsSuspended&) = delete;
    NotificationsSuspended& operator=(const NotificationsSuspended&) = delete;

private:
    RecordCursor& c_;
};

// Enables the four controls again when the copy ends, however it ends.
class ControlsDisabled {
public:
    explicit ControlsDisabled(JobUi& ui) : ui_(ui) { ui_.SetControlsEnabled(false); }
    ~ControlsDisabled() { ui_.SetControlsEnabled(true); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    JobUi& ui_;
};

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);  // follows a link to its target
}

// A field value as a 64-bit integer, as the report of a rejected player
// writes the code. Null reads as 0; a text that is no integer is an error.
int64_t AsInteger64(const FieldValue& v) {
    if (v.IsNull()) return 0;
    if (v.IsInteger()) return v.AsInteger();
    if (v.IsText()) {
        const std::string text = platform::Utf16ToUtf8(v.AsText());
        int64_t out = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec == std::errc() && ptr == text.data() + text.size() && !text.empty()) return out;
        throw std::runtime_error("'" + text + "' is not a valid integer value");
    }
    throw std::runtime_error("A BLOB value cannot be converted to an integer");
}

std::string AsText(const FieldValue& v) {
    if (v.IsNull()) return {};
    if (v.IsInteger()) return std::to_string(v.AsInteger());
    if (v.IsText()) return platform::Utf16ToUtf8(v.AsText());
    return std::string(v.AsBlob().begin(), v.AsBlob().end());
}

}  // namespace

std::string DestinationPath(ConversionDirection direction, const std::string& source) {
    if (direction == ConversionDirection::WindowsToAndroid) return source + "n";
    if (source.empty()) return source;
    // The last character, not the last byte: a path may end in a multi-byte
    // UTF-8 character. A name that does not end in a whole UTF-8 sequence
    // (a lead byte followed by exactly the continuation bytes it announces)
    // loses its last byte only.
    const size_t last = source.size() - 1;
    size_t lead = last;
    while (lead > 0 && last - lead < 3 && (static_cast<unsigned char>(source[lead]) & 0xC0) == 0x80) --lead;
    const auto b = static_cast<unsigned char>(source[lead]);
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    return source.substr(0, length == source.size() - lead ? lead : last);
}

ConversionJob::Outcome ConversionJob::Run(ConversionDirection direction, const std::string& source) {
    return Run(direction, source, DestinationPath(direction, source));
}

ConversionJob::Outcome ConversionJob::Run(ConversionDirection direction, const std::string& source,
                                          const std::string& destination) {
    // 1.
    if (source.empty()) return Outcome::NothingToDo;

    // 2. Every job begins with both stores closed.
    mobile_.Close();
    mobile_.ClearSettings();
    desktop_.Close();
    mobilePlayers_ = mobileEvents_ = mobileSites_ = mobileGamesQuery_ = nullptr;
    desktopGames_ = desktopPlayers_ = desktopEvents_ = desktopSites_ = nullptr;
    position_ = 0;
    ui_.SetProgressPosition(0);

    // 3.
    const bool toMobile = direction == ConversionDirection::WindowsToAndroid;

    // 4.
    if (FileExists(destination)) {
        const std::string question = std::string(texts::kReplaceBefore) + destination + texts::kReplaceAfter +
                                     texts::kReplaceBreak + texts::kReplaceQuestion;
        if (!ui_.AskYesNo(texts::kReplaceCaption, question)) return Outcome::Declined;
    }

    // 5.
    if (toMobile) mobile_.WriteEmptyFile(destination);
    else desktop_.WriteEmptyFile(destination);

    // 6.
    mobile_.SetDatabasePath(toMobile ? destination : source);
    desktop_.SetFileName(toMobile ? source : destination);

    // 7.
    ui_.SetDestinationText(destination);

    // 8.
    mobile_.Open();
    mobilePlayers_ = &mobile_.OpenTable("p_name");
    mobileEvents_ = &mobile_.OpenTable("event");
    mobileSites_ = &mobile_.OpenTable("site");

    // 9. A source is only read.
    if (toMobile) desktop_.OpenForReading();
    else desktop_.Open();
    desktopGames_ = &desktop_.OpenTable("BParty", "IndexNomer");
    desktopPlayers_ = &desktop_.OpenTable("p_name", "IndexCode");
    desktopEvents_ = &desktop_.OpenTable("event", "IndexCode");
    desktopSites_ = &desktop_.OpenTable("site", "");

    // 10. Reading the fresh, empty destination when converting to mobile.
    mobileGamesQuery_ = &mobile_.OpenGamesByNomer();

    // 11, 12.
    {
        ControlsDisabled disabled(ui_);
        if (toMobile) CopyDesktopToMobile();
        else CopyMobileToDesktop();
    }

    // 13.
    mobile_.Close();
    desktop_.Close();

    // 14, after the destination passed its check when there is one.
    std::string done = texts::kDoneText;
    if (check_) {
        const std::string checked = check_(direction, source, destination);
        if (!checked.empty()) done += "\n" + checked;
    }
    ui_.ShowInformation(texts::kDoneCaption, done);

    // 15.
    if (FileExists(destination)) ui_.ShowInFileManager(destination);

    // 16.
    ui_.SetCaption(texts::kAppTitle);
    return Outcome::Completed;
}

void ConversionJob::ProgressStep() {
    ui_.SetProgressPosition(++position_);
    ui_.ProcessEvents();
}

void ConversionJob::CopyGame(RecordCursor& from, RecordCursor& to) {
    to.Append();
    for (const char* field : kGameFields) to.SetValue(field, from.GetValue(field));
    to.CopyBlob(kGameBlob, from);
    to.Post();
}

void ConversionJob::CopyDesktopToMobile() {
    ui_.SetCaption(texts::kCaptionGames);
    ui_.SetProgressMax(desktopGames_->RecordCount());
    RecordCursor& mobileGames = mobile_.OpenTable("BParty");
    for (desktopGames_->First(); !desktopGames_->Eof(); desktopGames_->Next()) {
        CopyGame(*desktopGames_, mobileGames);
        ProgressStep();
    }

    CopyNameTableToMobile(texts::kCaptionPlayers, *desktopPlayers_, *mobilePlayers_);
    CopyNameTableToMobile(texts::kCaptionEvents, *desktopEvents_, *mobileEvents_);
    CopyNameTableToMobile(texts::kCaptionSites, *desktopSites_, *mobileSites_);
}

// The code of a record the destination refused, for its report line; a code
// that is no integer ends the job with a message naming the table, the
// column and the record.
int64_t ConversionJob::CodeOfRejected(const NameTableCopy& how) {
    const FieldValue code = how.from.GetValue("code");  // a failure to read names its place itself
    try {
        return AsInteger64(code);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("Table '" + std::string(how.sourceTable) + "', column 'Code', record " +
                                 std::to_string(how.from.RecNo()) + ": " + e.what());
    }
}

void ConversionJob::CopyNameTable(const NameTableCopy& how) {
    ui_.SetCaption(how.caption);
    if (how.count == NameTableCopy::Count::ByRecordCount) {
        ui_.SetProgressMax(how.from.RecordCount());
    } else {
        how.from.Last();
        ui_.SetProgressMax(how.from.RecNo());
    }
    ui_.SetProgressPosition(position_ = 0);
    NotificationsSuspended suspended(how.suspend == NameTableCopy::Suspend::Destination ? how.to : how.from);
    for (how.from.First(); !how.from.Eof(); how.from.Next()) {
        try {
            how.to.Append();
            how.to.SetValue("code", how.from.GetValue("code"));
            how.to.SetValue("name", how.from.GetValue("name"));
            how.to.Post();
        } catch (const std::exception&) {
            if (how.onRejection == NameTableCopy::OnRejection::Stop) throw;
            // A record the destination cannot hold (a code or name it
            // already has) is reported and skipped. A failure while
            // reporting ends the job like any other.
            how.to.Cancel();
            ui_.ShowMessage(std::to_string(CodeOfRejected(how)) + " " + AsText(how.from.GetValue("name")));
        }
        ProgressStep();
    }
}

void ConversionJob::CopyNameTableToMobile(const char* caption, RecordCursor& from, RecordCursor& to) {
    CopyNameTable({caption, from, to, NameTableCopy::Count::ByRecordCount, NameTableCopy::Suspend::Destination,
                   NameTableCopy::OnRejection::Stop});
}

void ConversionJob::CopyMobileToDesktop() {
    ui_.SetCaption(texts::kCaptionGames);
    RecordCursor& games = *mobileGamesQuery_;
    games.Last();
    ui_.SetProgressMax(games.RecNo());
    for (games.First(); !games.Eof(); games.Next()) {
        CopyGame(games, *desktopGames_);
        ProgressStep();
    }

    CopyPlayersToDesktop(*mobilePlayers_, *desktopPlayers_);
    CopyNameTableToDesktop(texts::kCaptionEvents, *mobileEvents_, *desktopEvents_);
    CopyNameTableToDesktop(texts::kCaptionSites, *mobileSites_, *desktopSites_);
}

void ConversionJob::CopyPlayersToDesktop(RecordCursor& from, RecordCursor& to) {
    CopyNameTable({texts::kCaptionPlayers, from, to, NameTableCopy::Count::ByRecordCount,
                   NameTableCopy::Suspend::Source, NameTableCopy::OnRejection::ReportAndSkip, "P_name"});
}

void ConversionJob::CopyNameTableToDesktop(const char* caption, RecordCursor& from, RecordCursor& to) {
    CopyNameTable({caption, from, to, NameTableCopy::Count::ByLastRecNo, NameTableCopy::Suspend::Source,
                   NameTableCopy::OnRejection::Stop});
}

}  // namespace baselift
