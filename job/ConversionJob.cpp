#include "job/ConversionJob.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "job/FileEdition.h"
#include "job/JobTexts.h"
#include "job/NoRoomMessage.h"
#include "job/PartialName.h"
#include "platform/AnsiCodePage.h"
#include "platform/DurableFile.h"
#include "platform/FilePath.h"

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
    return std::filesystem::exists(platform::FsPath(path), ec);  // follows a link to its target
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(platform::FsPath(path), ec);
    std::filesystem::remove(platform::FsPath(path + "-journal"), ec);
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
    // Step 1: nothing to do.
    if (source.empty()) return Outcome::NothingToDo;

    // Step 2: close both stores.
    mobile_.Close();
    mobile_.ClearSettings();
    desktop_.Close();
    mobilePlayers_ = mobileEvents_ = mobileSites_ = mobileGamesQuery_ = nullptr;
    desktopGames_ = desktopPlayers_ = desktopEvents_ = desktopSites_ = nullptr;
    position_ = 0;
    partial_.clear();
    copyStarted_ = false;
    destinationExisted_ = false;
    ui_.SetProgressPosition(0);

    // Step 3: check the source.
    CheckSource(direction, source);

    // Step 4: the destination (derived by the caller's Run or chosen by it).
    const bool toMobile = direction == ConversionDirection::WindowsToAndroid;

    // Step 5: ask before replacing.
    if (!ConfirmReplace(destination)) return Outcome::Declined;

    // The source is opened (and a password asked for) before anything is
    // written: a source that cannot be read, or a stop at the password
    // question, leaves no file behind.
    OpenSource(toMobile, source);

    // Step 6: write the empty destination under its partial name, beside
    // the file it will replace (a link's target, so the link stays).
    const std::string replaced = platform::ReplacedFileOf(destination);
    std::string checked;
    try {
        partial_ = FreePartialName(replaced);
        if (toMobile) mobile_.WriteEmptyFile(partial_);
        else desktop_.WriteEmptyFile(partial_);

        // Step 7: point the destination store at its file.
        if (toMobile) mobile_.SetDatabasePath(partial_);
        else desktop_.SetFileName(partial_);

        // Step 8: show the destination.
        ui_.SetDestinationText(destination);

        // Step 9: open the destination and the tables of the copy.
        OpenStores(toMobile);
        clearCopyOf_ = toMobile && desktop_.Encrypted() ? source : std::string();

        // Step 10: copy the four tables.
        {
            ControlsDisabled disabled(ui_);
            copyStarted_ = true;
            if (toMobile)
                CopyDesktopToMobile();
            else
                CopyMobileToDesktop();
        }

        // Step 11: close both stores.
        mobile_.Close();
        desktop_.Close();

        // Step 12: check the result against its source.
        if (check_) checked = CheckResult(direction, source, destination);
        // A stop asked for while the result was checked keeps the old
        // destination as well: nothing is put in place after it.
        if (ui_.StopRequested()) throw Stop{};

        // Step 13: make the result durable and put it in place.
        PutResultInPlace(replaced);
    } catch (const Stop&) {
        // A store that fails to close (its last commit found no room) may
        // have left the partial half-written.
        const bool closed = CloseStoresQuietly();
        ui_.ShowMessage(std::string(texts::kStoppedText) + " " +
                        (closed ? KeptPartialText(destination) : DamagedPartialText(direction, destination)));
        return Outcome::Stopped;
    } catch (const std::exception& e) {
        const bool closed = CloseStoresQuietly();
        // A destination that found no room is named with the reason, not
        // with the store's own account of the write.
        const std::string noRoom = NoRoomMessage(e, partial_);
        const std::string cause = noRoom.empty() ? platform::MessageWithDetail(e) : noRoom;
        if (!copyStarted_) {
            // Nothing was copied: the partial file holds nothing to look at.
            RemoveQuietly(partial_);
            partial_.clear();
            throw ConversionError(cause, platform::KindOf(e), platform::OSErrorOf(e), std::current_exception());
        }
        // A failing disk (or memory) may have cut a write short: such a
        // partial is checked before it is said to keep anything.
        const platform::ErrorKind kind = platform::KindOf(e);
        const bool mayBeDamaged =
            !closed || !noRoom.empty() || kind == platform::ErrorKind::IO || kind == platform::ErrorKind::OutOfMemory;
        throw ConversionError(cause + "\n" +
                                  (mayBeDamaged ? DamagedPartialText(direction, destination)
                                                : KeptPartialText(destination)),
                              platform::KindOf(e),
                              platform::OSErrorOf(e), std::current_exception());
    }
    partial_.clear();

    // Step 14: tell the user, with the check's line when there is one.
    if (!clearCopyOf_.empty()) ui_.ShowNotice(Quoted(destination) + texts::kClearCopyNotice);
    std::string done = texts::kDoneText;
    if (!checked.empty()) done += "\n" + checked;
    ui_.ShowInformation(texts::kDoneCaption, done);

    // Step 15: show the destination in the file manager.
    if (FileExists(destination)) ui_.ShowInFileManager(destination);

    // Step 16: give the window its title back.
    ui_.SetCaption(texts::kAppTitle);
    return Outcome::Completed;
}

void ConversionJob::CheckSource(ConversionDirection direction, const std::string& source) const {
    RequireFile(source);
    const Edition edition = DetectEdition(source);
    const Edition expected =
        direction == ConversionDirection::WindowsToAndroid ? Edition::Desktop : Edition::Mobile;
    if (edition == expected) {
        // Another program that has the file open for writing may be changing
        // it: a copy of a moving file is no copy. Other readers may share it. (Once open, the stores' own locks keep
        // writers out until the job ends.)
        if (platform::IsFileBeingWritten(source))
            throw ConversionError(Quoted(source) + texts::kSourceInUse, platform::ErrorKind::Locked);
        return;
    }
    if (edition == Edition::Unknown) throw ConversionError(Quoted(source) + texts::kSourceUnknownEdition);
    throw ConversionError(Quoted(source) +
                          (edition == Edition::Mobile ? texts::kSourceIsMobile : texts::kSourceIsDesktop));
}

bool ConversionJob::ConfirmReplace(const std::string& destination) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(platform::FsPath(destination), ec);
    destinationExisted_ = std::filesystem::exists(status);
    if (!destinationExisted_) return true;
    // A folder (or a device) is never replaced; a link to a file is
    // replaced as the name it is.
    if (std::filesystem::is_directory(std::filesystem::status(platform::FsPath(destination), ec)) ||
        (!std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)))
        throw ConversionError(Quoted(destination) + texts::kDestinationNotAFile);
    const std::string question = std::string(texts::kReplaceBefore) + destination + texts::kReplaceAfter +
                                 texts::kReplaceBreak + texts::kReplaceQuestion;
    if (!ui_.AskYesNo(texts::kReplaceCaption, question)) return false;
    if (platform::IsFileInUse(destination))
        throw ConversionError(Quoted(destination) + texts::kDestinationInUse, platform::ErrorKind::Locked);
    return true;
}

void ConversionJob::OpenSource(bool toMobile, const std::string& source) {
    try {
        // A source is only read.
        if (toMobile) {
            desktop_.SetFileName(source);
            desktop_.OpenForReading();
        } else {
            mobile_.SetDatabasePath(source);
            mobile_.SetReadOnly(true);
            mobile_.Open();
        }
    } catch (const std::exception& e) {
        CloseStoresQuietly();
        throw ConversionError(platform::MessageWithDetail(e), platform::KindOf(e), platform::OSErrorOf(e),
                              std::current_exception());
    }
}

void ConversionJob::OpenStores(bool toMobile) {
    // The source is open already (OpenSource).
    if (toMobile) {
        mobile_.SetReadOnly(false);
        mobile_.Open();
    } else {
        desktop_.Open();
    }
    mobilePlayers_ = &mobile_.OpenTable("p_name");
    mobileEvents_ = &mobile_.OpenTable("event");
    mobileSites_ = &mobile_.OpenTable("site");

    desktopGames_ = &desktop_.OpenTable("BParty", "IndexNomer");
    desktopPlayers_ = &desktop_.OpenTable("p_name", "IndexCode");
    desktopEvents_ = &desktop_.OpenTable("event", "IndexCode");
    desktopSites_ = &desktop_.OpenTable("site", "");

    // Reads the fresh, empty destination when converting to mobile.
    mobileGamesQuery_ = &mobile_.OpenGamesByNomer();
}

std::string ConversionJob::CheckResult(ConversionDirection direction, const std::string& source,
                                       const std::string& destination) {
    try {
        return check_(direction, source, partial_, destination);
    } catch (const std::exception&) {
        // A check may end early when asked to stop: that is a stop, not a
        // failure of the result.
        if (ui_.StopRequested()) throw Stop{};
        throw;
    }
}

bool ConversionJob::CloseStoresQuietly() {
    // Closing rolls back what SQLite had not committed and removes its
    // journal; the failure that ended the job is the one reported.
    bool closed = true;
    try {
        mobile_.Close();
    } catch (const std::exception&) {
        closed = false;
    }
    try {
        desktop_.Close();
    } catch (const std::exception&) {
        closed = false;
    }
    return closed;
}

void ConversionJob::PutResultInPlace(const std::string& destination) {
    // The result takes the place of the old file with its permissions.
    platform::FileStatus st = platform::TakePermissionsOf(destination, partial_);
    // A clear copy of an encrypted source is no more open than the source.
    if (st.ok() && !clearCopyOf_.empty()) st = platform::NarrowPermissionsTo(clearCopyOf_, partial_);
    if (!st.ok())
        throw ConversionError(Quoted(partial_) + texts::kCannotRename + Quoted(destination) + ": " + texts::ReasonOf(st),
                              platform::KindOfOSError(st.code), st.code);
    st = platform::FlushToDisk(partial_);
    if (!st.ok())
        throw ConversionError(Quoted(partial_) + texts::kCannotFlush + texts::ReasonOf(st),
                              platform::KindOfOSError(st.code), st.code);
    st = platform::ReplaceDurably(partial_, destination);
    if (!st.ok())
        throw ConversionError(
            Quoted(partial_) + texts::kCannotRename + Quoted(destination) + ": " + texts::ReasonOf(st),
            platform::KindOfOSError(st.code), st.code);
}

std::string ConversionJob::KeptPartialText(const std::string& destination) const {
    // Nothing is said of a destination that did not exist.
    if (!destinationExisted_) return std::string(texts::kPartialKeptBefore) + Quoted(partial_) + ".";
    return std::string(texts::kPartialKeptBefore) + Quoted(partial_) + texts::kPartialKeptMiddle +
           Quoted(destination) + texts::kPartialKeptAfter;
}

std::string ConversionJob::DamagedPartialText(ConversionDirection direction, const std::string& destination) const {
    enum class Found { Clean, Damaged, Unchecked } found = Found::Unchecked;
    if (partialCheck_) {
        try {
            found = partialCheck_(direction, partial_) ? Found::Clean : Found::Damaged;
        } catch (const std::exception&) {
            found = Found::Damaged;  // a partial that cannot even be opened for the check
        }
    }
    if (found == Found::Clean) return KeptPartialText(destination);
    std::string text = Quoted(partial_);
    if (found == Found::Unchecked) {
        text += texts::kPartialUnchecked + Quoted(partial_) + texts::kPartialUncheckedAfter;
    } else if (direction == ConversionDirection::AndroidToWindows) {
        text += texts::kPartialDamaged + std::string(texts::kPartialRepairBefore) + Quoted(partial_) +
                texts::kPartialRepairAfter;
    } else {
        text += texts::kPartialDamaged + std::string(texts::kPartialDiscard);
    }
    if (destinationExisted_)
        text += texts::kDestinationUnchangedBefore + Quoted(destination) + texts::kDestinationUnchangedAfter;
    return text;
}

void ConversionJob::ProgressStep() {
    ui_.SetProgressPosition(++position_);
    ui_.ProcessEvents();
    if (ui_.StopRequested()) throw Stop{};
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
        } catch (const std::exception& e) {
            if (how.onRejection == NameTableCopy::OnRejection::Stop) {
                // A refusal says which record was refused: the constraint's
                // own text names neither the table nor the record.
                if (!platform::IsRejection(platform::KindOf(e)) || !*how.destinationTable) throw;
                throw ConversionError("Table '" + std::string(how.destinationTable) + "', record with code " +
                                          AsText(how.from.GetValue("code")) + " and name '" +
                                          AsText(how.from.GetValue("name")) + "': " + platform::MessageWithDetail(e),
                                      platform::KindOf(e), platform::OSErrorOf(e), std::current_exception());
            }
            // Only a record the destination refuses (a code or name it
            // already has, a value out of a field's range) is reported and
            // skipped. Any other failure (the disk, memory, a damaged file)
            // ends the job, as does a failure while reporting.
            if (!platform::IsRejection(platform::KindOf(e))) throw;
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
    // Counted, not walked to its last row: the games query is ordered, and
    // reaching its last row would read every game once more before the copy.
    ui_.SetProgressMax(games.RecordCount());
    for (games.First(); !games.Eof(); games.Next()) {
        CopyGame(games, *desktopGames_);
        ProgressStep();
    }

    CopyPlayersToDesktop(*mobilePlayers_, *desktopPlayers_);
    CopyNameTableToDesktop(texts::kCaptionEvents, "Event", *mobileEvents_, *desktopEvents_);
    CopyNameTableToDesktop(texts::kCaptionSites, "Site", *mobileSites_, *desktopSites_);
}

void ConversionJob::CopyPlayersToDesktop(RecordCursor& from, RecordCursor& to) {
    CopyNameTable({texts::kCaptionPlayers, from, to, NameTableCopy::Count::ByRecordCount,
                   NameTableCopy::Suspend::Source, NameTableCopy::OnRejection::ReportAndSkip, "P_name"});
}

void ConversionJob::CopyNameTableToDesktop(const char* caption, const char* table, RecordCursor& from,
                                           RecordCursor& to) {
    CopyNameTable({caption, from, to, NameTableCopy::Count::ByLastRecNo, NameTableCopy::Suspend::Source,
                   NameTableCopy::OnRejection::Stop, table, table});
}

}  // namespace baselift
