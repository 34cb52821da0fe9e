#include "job/ConversionJob.h"

#include <cerrno>
#include <charconv>
#include <new>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "job/FileEdition.h"
#include "job/FailureExplanation.h"
#include "job/JobTexts.h"
#include "job/NoRoomMessage.h"
#include "job/PartialFile.h"
#include "job/ValueRules.h"
#include "platform/NameFolding.h"
#include "platform/AnsiCodePage.h"
#include "platform/DurableFile.h"
#include "platform/HeldFile.h"
#include "platform/FilePath.h"
#include "schema/ConvertedTables.h"
#include "schema/DesktopSchema.h"

namespace baselift {
namespace {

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

// The file a result for `destination` replaces (a link's target), or the
// job's refusal to follow another user's link in a shared folder.
std::string ReplacedFile(const std::string& destination) {
    std::string replaced;
    const platform::FileStatus st = platform::ReplacedFileOf(destination, &replaced);
    if (st.code == platform::kForeignLink) throw ConversionError(Quoted(destination) + texts::kDestinationForeignLink);
    if (!st.ok())
        throw ConversionError(Quoted(destination) + texts::kCannotOpen + texts::ReasonOf(st),
                              platform::KindOfOSError(st.code), st.code);
    return replaced;
}

// The reason a held file could not be put in place or flushed, in words.
std::string ReasonOfHeld(const platform::FileStatus& st) {
    return st.code == platform::kNameNoLongerHeld ? texts::kPartialNameChanged : texts::ReasonOf(st);
}

// Room above the estimate of a finished result: indexes and name tables
// grow a little unevenly, and a commit writes a few pages before it frees.
constexpr double kEstimateMargin = 1.1;
constexpr uint64_t kEstimateSlack = 1 << 20;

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
        throw std::runtime_error(texts::NotAnInteger(text));
    }
    throw std::runtime_error(texts::kBlobIsNoInteger);
}

// The same without raising: nothing for a value that is no integer.
std::optional<int64_t> IntegerOf(const FieldValue& v) {
    try {
        return AsInteger64(v);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::string AsText(const FieldValue& v) {
    if (v.IsNull()) return {};
    if (v.IsInteger()) return std::to_string(v.AsInteger());
    if (v.IsText()) return platform::Utf16ToUtf8(v.AsText());
    return std::string(v.AsBlob().begin(), v.AsBlob().end());
}

// The record of the name table `to` that a refused record (`code`, `name`)
// collides with: the one of the same code, else the one whose stored name
// is the refused name or, folded, its beginning (the destination keeps the
// first characters of a longer name only). Of such beginnings the longest
// is the name the field cut the refused one to. Empty when none is found.
// Walks `to` from its first record: only after a refusal that ends the job.
std::string CollidingRecord(RecordCursor& to, const FieldValue& code, const std::u16string& name) {
    const std::u16string folded = platform::FoldName(name);
    std::string byName;
    size_t longest = 0;
    for (to.First(); !to.Eof(); to.Next()) {
        const FieldValue storedCode = to.GetValue("code");
        const FieldValue storedName = to.GetValue("name");
        if (!code.IsNull() && storedCode.IsInteger() && code.IsInteger() && storedCode.AsInteger() == code.AsInteger())
            return texts::RecordNamed(AsText(storedCode), AsText(storedName));
        if (!storedName.IsText()) continue;
        const std::u16string stored = platform::FoldName(storedName.AsText());
        if (stored.size() > folded.size() || folded.compare(0, stored.size(), stored) != 0) continue;
        if (byName.empty() || stored.size() > longest) {
            longest = stored.size();
            byName = texts::RecordNamed(AsText(storedCode), AsText(storedName)) +
                     (stored.size() < folded.size() ? texts::NamesAlikeInFirst(storedName.AsText().size()) : "");
        }
    }
    return byName;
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
    source_ = source;

    // Step 2: close both stores.
    mobile_.Close();
    mobile_.ClearSettings();
    desktop_.Close();
    mobilePlayers_ = mobileEvents_ = mobileSites_ = mobileGamesQuery_ = nullptr;
    desktopGames_ = desktopPlayers_ = desktopEvents_ = desktopSites_ = nullptr;
    position_ = 0;
    partial_.clear();
    declined_.clear();
    skipped_.Clear();
    copyStarted_ = false;
    destinationStarted_ = false;
    gamesTotal_ = 0;
    gamesDone_ = false;
    destinationExisted_ = false;
    ui_.SetProgressPosition(0);

    // Step 3: check the source.
    CheckSource(direction, source);

    // Step 4: the destination (derived by the caller's Run or chosen by it),
    // the file it replaces (a link's target, so the link stays) and the
    // partial file's name beside that: a running job's claim there refuses
    // this one before anything is asked or written.
    const bool toMobile = direction == ConversionDirection::WindowsToAndroid;
    const std::string replaced = ReplacedFile(destination);
    const std::string partialName = PartialNameOf(replaced);
    const PartialLeftover leftover = LookAtPartialName(partialName, destination);

    // Step 5: ask before replacing (the destination, then a partial file an
    // earlier job left).
    if (!ConfirmReplace(destination)) {
        declined_ = destination;
        return Outcome::Declined;
    }
    if (!baselift::ConfirmLeftover(leftover, ui_)) {
        declined_ = leftover.shown;
        return Outcome::Declined;
    }

    // The source is opened (and a password asked for) before anything is
    // written: a source that cannot be read, or a stop at the password
    // question, leaves no file behind.
    OpenSource(toMobile, source);
    // A clear copy of an encrypted source is no more open than the source.
    clearCopyOf_ = toMobile && desktop_.Encrypted() ? source : std::string();

    // Step 6: write the empty destination into the partial file, created
    // for this job alone with its final permission bits before its first
    // byte, and held until the job ends.
    struct Release {
        std::unique_ptr<platform::HeldFile>& held;
        ~Release() { held.reset(); }  // a kept partial file stays, unclaimed
    } release{held_};
    std::string checked;
    try {
        destinationStarted_ = true;
        held_ = CreatePartialFile(partialName, destination, ResultPermissionBits(replaced, clearCopyOf_), leftover);
        partial_ = partialName;
        if (toMobile) mobile_.WriteEmptyFile(partial_);
        else desktop_.WriteEmptyFile(partial_);

        // Step 7: point the destination store at its file.
        if (toMobile) mobile_.SetDatabasePath(partial_);
        else desktop_.SetFileName(partial_);

        // Step 8: show the destination.
        ui_.SetDestinationText(destination);

        // Step 9: open the destination and the tables of the copy.
        OpenStores(toMobile, source);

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
        const std::string noRoom = partial_.empty() ? std::string() : NoRoomMessage(e, partial_);
        std::string cause = noRoom.empty() ? ExplainedCopyFailure(direction == ConversionDirection::WindowsToAndroid,
                                                                   source, copyingTable_, position_ + 1, e)
                                           : noRoom;
        // SQLite's own text for a journal whose name another program took
        // says only that a file could not be opened. Its transaction wrote
        // nothing yet: the journal comes before the first page.
        const bool journalRefused = held_ && !held_->RefusedCompanion().empty();
        if (journalRefused)
            cause = Quoted(held_->RefusedCompanion()) + texts::kCompanionTaken + " (" + platform::MessageWithDetail(e) +
                    ").";
        if (!copyStarted_) {
            // Nothing was copied: the partial file holds nothing to look at.
            // A disk without room for it is told with what can work there.
            if (!noRoom.empty() && held_)
                cause += "\n" + NoRoomBeforeCopyAdvice(NoRoomFactsOf(platform::OSErrorOf(e), source, destination));
            if (held_) (void)held_->Remove();
            partial_.clear();
            throw ConversionError(cause, platform::KindOf(e), platform::OSErrorOf(e), std::current_exception());
        }
        // A failing disk (or memory) may have cut a write short: such a
        // partial is checked before it is said to keep anything. On a disk
        // that has no room, the advice is what can work there.
        const platform::ErrorKind kind = platform::KindOf(e);
        const bool mayBeDamaged = !journalRefused && (!closed || !noRoom.empty() || kind == platform::ErrorKind::IO ||
                                                      kind == platform::ErrorKind::OutOfMemory);
        std::string told = mayBeDamaged ? DamagedPartialText(direction, destination, noRoom.empty())
                                        : KeptPartialText(destination);
        if (!noRoom.empty()) told += " " + NoRoomAdvice(NoRoomFactsOf(platform::OSErrorOf(e), source, destination));
        throw ConversionError(cause + "\n" + told, platform::KindOf(e), platform::OSErrorOf(e),
                              std::current_exception());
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
    if (platform::IsFileInUse(destination)) {
        // Another job's result, put in place a moment ago, that it has not let go of yet.
        const platform::NameProbe held = platform::ProbeName(destination);
        if (held.state == platform::NameProbe::State::Claimed)
            throw ConversionError(Quoted(destination) + texts::kDestinationClaimedMiddle +
                                      texts::HolderText(held.holder) + texts::kDestinationClaimedAfter,
                                  platform::ErrorKind::Locked, platform::kClaimedElsewhere);
        throw ConversionError(Quoted(destination) + texts::kDestinationInUse, platform::ErrorKind::Locked);
    }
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
        throw ConversionError(ExplainedFileFailure(toMobile, source, e), platform::KindOf(e), platform::OSErrorOf(e),
                              std::current_exception());
    }
}

void ConversionJob::OpenStores(bool toMobile, const std::string& source) {
    // The source is open already (OpenSource).
    if (toMobile) {
        mobile_.SetReadOnly(false);
        mobile_.Open();
    } else {
        desktop_.Open();
    }
    using namespace schema;
    mobilePlayers_ = &mobile_.OpenTable(std::string(ConvertedPlayers().jobTable));
    mobileEvents_ = &mobile_.OpenTable(std::string(ConvertedEvents().jobTable));
    mobileSites_ = &mobile_.OpenTable(std::string(ConvertedSites().jobTable));

    // A desktop source of the engine's format without the edition's tables
    // and indexes is some other database, not one of games.
    auto desktopTable = [&](const ConvertedTable& converted) -> RecordCursor& {
        try {
            return desktop_.OpenTable(converted.jobTable, converted.copyIndex);
        } catch (const std::exception& e) {
            const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
            if (!toMobile || !kinded || kinded->Kind() != platform::ErrorKind::Failure ||
                kinded->NativeCodeText().empty())
                throw;
            throw ConversionError(texts::WithEngineText(texts::NotAGameDatabase(source, std::string(converted.desktopTable),
                                                                               std::string(converted.copyIndex)),
                                                        platform::MessageWithDetail(e)),
                                  platform::KindOf(e), platform::OSErrorOf(e), std::current_exception());
        }
    };
    desktopGames_ = &desktopTable(ConvertedGames());
    desktopPlayers_ = &desktopTable(ConvertedPlayers());
    desktopEvents_ = &desktopTable(ConvertedEvents());
    desktopSites_ = &desktopTable(ConvertedSites());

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
    // The permission bits were the result's from its first byte (those of
    // the old file, no more than the encrypted source's).
    platform::FileStatus st = held_->Flush();
    if (!st.ok())
        throw ConversionError(Quoted(partial_) + texts::kCannotFlush + texts::ReasonOf(st),
                              platform::KindOfOSError(st.code), st.code);
    st = held_->PutInPlaceOf(destination);
    if (!st.ok())
        throw ConversionError(
            Quoted(partial_) + texts::kCannotRename + Quoted(destination) + ": " + ReasonOfHeld(st),
            platform::KindOfOSError(st.code), st.code);
}

NoRoomFacts ConversionJob::NoRoomFactsOf(int osError, const std::string& source,
                                         const std::string& destination) const {
    NoRoomFacts facts;
    facts.osError = osError;
    facts.partial = partial_;
    facts.destination = destination;
    (void)held_->SpaceUsed(&facts.partialBytes);
    (void)held_->FreeSpaceBeside(&facts.freeBytes);
    // The games are nearly all of a file: the part copied so far tells the
    // whole; before the first game, the source's size does.
    double estimate = double(facts.partialBytes);
    if (!gamesDone_) {
        if (position_ > 0 && gamesTotal_ > 0) {
            estimate = estimate * double(gamesTotal_) / double(position_);
        } else {
            std::error_code ec;
            estimate = double(std::filesystem::file_size(platform::FsPath(source), ec));
        }
    }
    facts.neededBytes = uint64_t(estimate * kEstimateMargin) + kEstimateSlack;
    return facts;
}

std::string ConversionJob::KeptPartialText(const std::string& destination) const {
    // Nothing is said of a destination that did not exist.
    if (!destinationExisted_) return std::string(texts::kPartialKeptBefore) + Quoted(partial_) + ".";
    return std::string(texts::kPartialKeptBefore) + Quoted(partial_) + texts::kPartialKeptMiddle +
           Quoted(destination) + texts::kPartialKeptAfter;
}

std::string ConversionJob::DamagedPartialText(ConversionDirection direction, const std::string& destination,
                                              bool adviseRecovery) const {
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
    } else if (!adviseRecovery) {
        text += texts::kPartialDamaged;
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

// The record among the first `before` records of the source `from` whose
// code or name (the fields of `table`) is `code` or `name` exactly, in words; empty when none (or
// when the source cannot be walked again: then no claim is made of it).
// Walks `from` from its first record: only after a refusal that ends the job.
std::string EarlierRecordOfKey(RecordCursor& from, const schema::ConvertedTable& table, int64_t before,
                               const FieldValue& code, const FieldValue& name) {
    try {
        for (from.First(); !from.Eof() && before > 0; from.Next(), --before) {
            const FieldValue storedCode = from.GetValue(table.fields[0]);
            const FieldValue storedName = from.GetValue(table.fields[1]);
            if ((code.IsInteger() && storedCode.IsInteger() && storedCode.AsInteger() == code.AsInteger()) ||
                (name.IsText() && storedName.IsText() && storedName.AsText() == name.AsText()))
                return texts::RecordNamed(AsText(storedCode), AsText(storedName));
        }
    } catch (const std::exception&) {
    }
    return {};
}

void ConversionJob::ProgressStep() {
    ui_.SetProgressPosition(++position_);
    ui_.ProcessEvents();
    if (ui_.StopRequested()) throw Stop{};
}

ConversionJob::TableRules ConversionJob::RulesOf(const schema::ConvertedTable& table, bool toDesktop) {
    TableRules rules{&table, {}};
    rules.text.resize(table.fields.size());
    // Only the desktop file holds less than a text can be: the mobile file
    // keeps whatever the desktop side gives it, of any length.
    if (toDesktop)
        for (size_t k = 0; k < table.fields.size(); ++k) {
            const schema::DesktopField& f = schema::DesktopFieldOf(table.desktopTable, table.fields[k]);
            rules.text[k] = DesktopTextRuleOf(f.sqlType, f.size);
        }
    return rules;
}

void ConversionJob::CopyField(const TableRules& rules, size_t k, RecordCursor& from, RecordCursor& to) {
    const std::string_view field = rules.table->fields[k];
    FieldValue value = from.GetValue(field);
    if (k == 0) recordKey_ = value;
    if (rules.text[k] && value.IsText()) {
        const TextChange change = ChangeOnDesktop(*rules.text[k], value.AsText());
        if (change == TextChange::TooLong) {
            // The destination refuses the record (SetValue raises): said here
            // with the field, then handled as any refused record. A player
            // is listed with the reason at the end instead (SkippedPlayerList).
            if (rules.table != &schema::ConvertedPlayers())
                ui_.ShowNotice(ValueRecordText(rules, k) +
                               texts::TextTooLong(value.AsText().size(), rules.text[k]->maxUnits));
        } else if (change != TextChange::None) {
            const std::u16string stored = StoredOnDesktop(*rules.text[k], value.AsText());
            pendingChanges_.push_back(
                ChangeOf(rules, k,
                         change == TextChange::CodePage
                             ? texts::LostToCodePage(platform::AnsiCodePageName())
                             : texts::CutAtZero(CharacterCount(stored), CharacterCount(value.AsText()))));
        }
    }
    to.SetValue(field, std::move(value));
}

std::string ConversionJob::RecordKeyText() const {
    return recordKey_.IsInteger() ? std::to_string(recordKey_.AsInteger())
           : recordKey_.IsNull()  ? std::string("null")
                                  : AsText(recordKey_);
}

std::string ConversionJob::ValueRecordText(const TableRules& rules, size_t k) const {
    const ValueChange c = ChangeOf(rules, k, "");
    return texts::ValueRecord(c.table, c.keyField, c.key, c.field);
}

ValueChange ConversionJob::ChangeOf(const TableRules& rules, size_t k, std::string what) const {
    return {std::string(rules.table->desktopTable), std::string(rules.table->keyField), RecordKeyText(),
            std::string(rules.table->fields[k]), std::move(what)};
}

void ConversionJob::BeginRecord() { pendingChanges_.clear(); }

void ConversionJob::RecordStored() {
    // Told once the record is stored: a record refused after all is told as refused.
    for (const ValueChange& change : pendingChanges_) ui_.ShowValueChanged(change);
    pendingChanges_.clear();
}

void ConversionJob::StepGames(RecordCursor& games, int64_t& read, bool first) {
    // A game too large for the memory left fails as it is fetched, before
    // its nomer can be read: named by its place.
    auto outOfMemory = [&](const std::string& detail) {
        return ConversionError(texts::OutOfMemoryForGame(Quoted(source_), read + 1, "", detail),
                               platform::ErrorKind::OutOfMemory, 0, std::current_exception());
    };
    try {
        if (first) games.First();
        else games.Next();
        read = first ? 1 : read + 1;
    } catch (const std::bad_alloc&) {
        throw outOfMemory("");
    } catch (const std::exception& e) {
        if (platform::KindOf(e) != platform::ErrorKind::OutOfMemory) throw;
        throw outOfMemory(platform::MessageWithDetail(e));
    }
}

void ConversionJob::CopyGame(RecordCursor& from, RecordCursor& to) {
    auto outOfMemory = [&](const std::string& detail) {
        std::string nomer;
        try {
            nomer = AsText(from.GetValue(gameRules_.table->keyField));
        } catch (const std::exception&) {
        }
        return ConversionError(texts::OutOfMemoryForGame(Quoted(source_), from.RecNo(), nomer, detail),
                               platform::ErrorKind::OutOfMemory, 0, std::current_exception());
    };
    try {
        BeginRecord();
        to.Append();
        for (size_t k = 0; k < gameRules_.table->fields.size(); ++k) CopyField(gameRules_, k, from, to);
        to.CopyBlob(gameRules_.table->blobField, from);
        to.Post();
        RecordStored();
    } catch (const std::bad_alloc&) {
        throw outOfMemory("");
    } catch (const std::exception& e) {
        // A value the destination refuses ends the job naming the game; the
        // store's text names the field (a text too long for its field was
        // said with the field before, in CopyField).
        if (platform::IsRejection(platform::KindOf(e)))
            throw ConversionError(
                texts::WithEngineText(texts::GameRefused(RecordKeyText(), platform::KindOf(e) == platform::ErrorKind::OutOfRange), platform::MessageWithDetail(e)),
                platform::KindOf(e), platform::OSErrorOf(e), std::current_exception());
        // The engine's own allocator says so by its kind (30015).
        if (platform::KindOf(e) != platform::ErrorKind::OutOfMemory) throw;
        throw outOfMemory(platform::MessageWithDetail(e));
    }
}

void ConversionJob::CopyDesktopToMobile() {
    ui_.SetCaption(texts::kCaptionGames);
    copyingTable_ = std::string(schema::ConvertedGames().desktopTable);
    gamesTotal_ = desktopGames_->RecordCount();
    ui_.SetProgressMax(gamesTotal_);
    RecordCursor& mobileGames = mobile_.OpenTable(std::string(schema::ConvertedGames().jobTable));
    gameRules_ = RulesOf(schema::ConvertedGames(), false);
    int64_t read = 0;
    for (StepGames(*desktopGames_, read, true); !desktopGames_->Eof(); StepGames(*desktopGames_, read, false)) {
        CopyGame(*desktopGames_, mobileGames);
        ProgressStep();
    }
    gamesDone_ = true;

    CopyNameTableToMobile(texts::kCaptionPlayers, schema::ConvertedPlayers(), *desktopPlayers_, *mobilePlayers_);
    CopyNameTableToMobile(texts::kCaptionEvents, schema::ConvertedEvents(), *desktopEvents_, *mobileEvents_);
    CopyNameTableToMobile(texts::kCaptionSites, schema::ConvertedSites(), *desktopSites_, *mobileSites_);
}

// The code of a record the destination refused, for its report line; a code
// that is no integer ends the job with a message naming the table, the
// column and the record.
int64_t ConversionJob::CodeOfRejected(const NameTableCopy& how) {
    const FieldValue code = how.from.GetValue("code");  // a failure to read names its place itself
    try {
        return AsInteger64(code);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(texts::CodeUnreadable(how.sourceTable, how.from.RecNo(), e.what()));
    }
}

void ConversionJob::CopyNameTable(const NameTableCopy& how) {
    ui_.SetCaption(how.caption);
    copyingTable_ = how.sourceTable;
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
            BeginRecord();
            how.to.Append();
            for (size_t k = 0; k < how.rules.table->fields.size(); ++k) CopyField(how.rules, k, how.from, how.to);
            how.to.Post();
            RecordStored();
            if (how.onRejection == NameTableCopy::OnRejection::ReportAndSkip)
                if (const std::optional<int64_t> code = IntegerOf(how.from.GetValue(how.rules.table->fields[0])))
                    skipped_.Copied(*code, how.from.GetValue(how.rules.table->fields[1]));
        } catch (const std::exception& e) {
            if (how.onRejection == NameTableCopy::OnRejection::Stop) {
                // A refusal says which record was refused: the constraint's
                // own text names neither the table nor the record.
                if (!platform::IsRejection(platform::KindOf(e))) throw;
                if (!*how.destinationTable) {
                    // To the mobile edition: a code or name the desktop table
                    // gave twice, which its unique indexes cannot hold, is
                    // damage of the source (index pages that give a record
                    // twice), told with the repair that mends it.
                    if (platform::KindOf(e) != platform::ErrorKind::Rejected) throw;
                    const FieldValue code = how.from.GetValue(how.rules.table->fields[0]);
                    const FieldValue name = how.from.GetValue(how.rules.table->fields[1]);
                    const std::string earlier = EarlierRecordOfKey(how.from, *how.rules.table, position_, code, name);
                    if (earlier.empty()) throw;
                    throw ConversionError(
                        ExplainedKeyTwice(source_, std::string(how.rules.table->desktopTable),
                                          texts::RecordNamed(AsText(code), AsText(name)), earlier, e),
                        platform::ErrorKind::Damaged, 0, std::current_exception());
                }
                const FieldValue code = how.from.GetValue(how.rules.table->fields[0]);
                const FieldValue name = how.from.GetValue(how.rules.table->fields[1]);
                // A text longer than its field was said with its field before
                // the post (CopyField); the engine tells it as out of range.
                const bool tooLong = name.IsText() && how.rules.text[1] &&
                                     ChangeOnDesktop(*how.rules.text[1], name.AsText()) == TextChange::TooLong;
                const bool outOfRange = platform::KindOf(e) == platform::ErrorKind::OutOfRange;
                const texts::RefusalReason why = tooLong      ? texts::RefusalReason::TooLong
                                                 : outOfRange ? texts::RefusalReason::OutOfRange
                                                              : texts::RefusalReason::Taken;
                std::string refused = texts::RecordRefused(AsText(code), AsText(name), why);
                if (why == texts::RefusalReason::Taken && name.IsText()) {
                    how.to.Cancel();
                    const std::string other = CollidingRecord(how.to, code, name.AsText());
                    if (!other.empty()) refused += texts::kCollidesWith + other;
                }
                throw ConversionError(texts::WithEngineText(refused, platform::MessageWithDetail(e)),
                                      platform::KindOf(e), platform::OSErrorOf(e), std::current_exception());
            }
            // Only a record the destination refuses (a code or name it
            // already has, a value out of a field's range) is reported and
            // skipped. Any other failure (the disk, memory, a damaged file)
            // ends the job, as does a failure while reporting.
            if (!platform::IsRejection(platform::KindOf(e))) throw;
            how.to.Cancel();
            const FieldValue name = how.from.GetValue(how.rules.table->fields[1]);
            const std::optional<DesktopTextRule>& nameRule = how.rules.text[1];
            if (name.IsText() && nameRule && ChangeOnDesktop(*nameRule, name.AsText()) == TextChange::TooLong)
                ui_.PlayerSkipped(skipped_.NameTooLong(CodeOfRejected(how), name, nameRule->maxUnits));
            else
                ui_.PlayerSkipped(skipped_.Refused(CodeOfRejected(how), name, platform::KindOf(e)));
        }
        ProgressStep();
    }
}

void ConversionJob::CopyNameTableToMobile(const char* caption, const schema::ConvertedTable& table,
                                          RecordCursor& from, RecordCursor& to) {
    CopyNameTable({caption, from, to, NameTableCopy::Count::ByRecordCount, NameTableCopy::Suspend::Destination,
                   NameTableCopy::OnRejection::Stop, RulesOf(table, false)});
}

void ConversionJob::CopyMobileToDesktop() {
    ui_.SetCaption(texts::kCaptionGames);
    copyingTable_ = std::string(schema::ConvertedGames().desktopTable);
    RecordCursor& games = *mobileGamesQuery_;
    // Counted, not walked to its last row: the games query is ordered, and
    // reaching its last row would read every game once more before the copy.
    gamesTotal_ = games.RecordCount();
    ui_.SetProgressMax(gamesTotal_);
    gameRules_ = RulesOf(schema::ConvertedGames(), true);
    int64_t read = 0;
    for (StepGames(games, read, true); !games.Eof(); StepGames(games, read, false)) {
        CopyGame(games, *desktopGames_);
        ProgressStep();
    }
    gamesDone_ = true;

    CopyPlayersToDesktop(*mobilePlayers_, *desktopPlayers_);
    CopyNameTableToDesktop(texts::kCaptionEvents, schema::ConvertedEvents(), *mobileEvents_, *desktopEvents_);
    CopyNameTableToDesktop(texts::kCaptionSites, schema::ConvertedSites(), *mobileSites_, *desktopSites_);
}

void ConversionJob::CopyPlayersToDesktop(RecordCursor& from, RecordCursor& to) {
    CopyNameTable({texts::kCaptionPlayers, from, to, NameTableCopy::Count::ByRecordCount,
                   NameTableCopy::Suspend::Source, NameTableCopy::OnRejection::ReportAndSkip,
                   RulesOf(schema::ConvertedPlayers(), true), "P_name"});
}

void ConversionJob::CopyNameTableToDesktop(const char* caption, const schema::ConvertedTable& table,
                                           RecordCursor& from, RecordCursor& to) {
    const std::string name(table.desktopTable);
    CopyNameTable({caption, from, to, NameTableCopy::Count::ByLastRecNo, NameTableCopy::Suspend::Source,
                   NameTableCopy::OnRejection::Stop, RulesOf(table, true), name.c_str(), name.c_str()});
}

}  // namespace baselift
