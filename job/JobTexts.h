#pragma once
// Every text the conversion job shows, in one place (UTF-8).

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/DiskFull.h"
#include "platform/File.h"
#include "platform/HeldFile.h"
#include "platform/SystemErrorText.h"
#include "platform/TerminalText.h"

namespace baselift::texts {

inline constexpr const char* kAppTitle = "Baselift";

// Memory ran out while one game was copied: the source, the game's place
// and nomer, and the allocator's own account when it gave one.
inline std::string OutOfMemoryForGame(const std::string& quotedSource, int64_t record, const std::string& nomer,
                                      const std::string& detail) {
    std::string m = "Не хватает памяти для партии " + quotedSource + ", таблица BParty, запись " +
                    std::to_string(record);
    if (!nomer.empty()) m += " (nomer " + nomer + ")";
    return detail.empty() ? m : m + ": " + detail;
}

inline constexpr const char* kReplaceCaption = "Запрос на замену данных в файле";
// The replace question is "Файл "<path>" существует. " LF CR "Хотите ...".
inline constexpr const char* kReplaceBefore = "Файл \"";
inline constexpr const char* kReplaceAfter = "\" существует. ";
inline constexpr const char* kReplaceBreak = "\n\r";
inline constexpr const char* kReplaceQuestion = "Хотите очистить его и поместить туда данные?";

inline constexpr const char* kDoneCaption = "Сообщение";
inline constexpr const char* kDoneText = "Конвертация закончена.";

inline constexpr const char* kCaptionGames = "Baselift - копируем базу партий";
inline constexpr const char* kCaptionPlayers = "Baselift - копируем список игроков";
inline constexpr const char* kCaptionEvents = "Baselift - копируем список турниров";
inline constexpr const char* kCaptionSites = "Baselift - копируем список мест";

// What is wrong with a source, after its quoted path.
inline constexpr const char* kSourceMissing = " не существует; ничего не записано.";
// The same for a command that only reads the file.
inline constexpr const char* kFileMissing = " не существует.";
inline constexpr const char* kSourceNotAFile = " — не файл, а папка или устройство; выберите файл базы.";
inline constexpr const char* kSourceUnknownEdition =
    " — не база ни настольной, ни мобильной версии; ничего не записано.";
inline constexpr const char* kSourceIsMobile = " — файл мобильной версии; конвертируйте его в обратном направлении.";
inline constexpr const char* kSourceIsDesktop = " — файл настольной версии; конвертируйте его в обратном направлении.";
inline constexpr const char* kSourceInUse =
    " открыт в другой программе, которая держит его заблокированным и может его изменять; закройте его там и "
    "начните конвертацию снова. Ничего не записано.";

// After the quoted path of a file that cannot be read, before the system's reason.
inline constexpr const char* kCannotOpen = ": не удаётся открыть: ";

// What keeps a destination from being replaced, after its quoted path.
inline constexpr const char* kDestinationNotAFile = " — папка или устройство, а не файл; такой путь не заменяется.";
inline constexpr const char* kDestinationInUse =
    " открыт в другой программе, которая держит его заблокированным; закройте его там и начните снова. "
    "Ничего не изменено.";

// The destination is built under its name followed by this, and kept there
// when the job fails or is stopped.
inline constexpr const char* kPartialSuffix = ".partial";
inline constexpr const char* kCannotCreate = ": не удаётся создать файл: ";

// Who holds a file: "другой процесс 1234 (baselift-cli to-mobile games.bbp)",
// or as much of it as can be told.
inline std::string HolderText(const platform::ClaimHolder& holder) {
    if (holder.processId == 0) return "другой процесс";
    std::string text = "другой процесс " + std::to_string(holder.processId);
    if (!holder.commandLine.empty()) text += " (" + holder.commandLine + ")";
    return text;
}
// A running job holds the partial file: "В "P" уже пишет <holder>: он готовит "D". ..."
inline constexpr const char* kPartialClaimedBefore = "В ";
inline constexpr const char* kPartialClaimedMiddle = " уже пишет ";
inline constexpr const char* kPartialClaimedPreparing = ": он готовит ";
inline constexpr const char* kPartialClaimedAfter =
    ". Дождитесь его конца или остановите его; ничего не изменено.";
// A job that has just put its result in place still holds it for a moment:
// ""D" только что записал <holder>; он ещё держит файл открытым. ..."
inline constexpr const char* kDestinationClaimedMiddle = " только что записал ";
inline constexpr const char* kDestinationClaimedAfter =
    "; он ещё держит файл открытым. Дождитесь его конца и начните снова; ничего не изменено.";
// Something no job left is at the partial name, after its quoted path.
inline constexpr const char* kPartialIsLink =
    " — символическая ссылка, а не файл, оставленный конвертацией; удалите её или выберите другой файл "
    "назначения. Ничего не изменено.";
inline constexpr const char* kPartialIsNotAFile =
    " — папка или устройство, а не файл, оставленный конвертацией; уберите его или выберите другой файл "
    "назначения. Ничего не изменено.";
inline constexpr const char* kPartialOfOtherUser =
    " — файл другого пользователя; удалите его или выберите другой файл назначения. Ничего не изменено.";
inline constexpr const char* kPartialCannotLook = ": не удаётся проверить: ";
// Another program keeps putting something at the partial name.
inline constexpr const char* kPartialKeepsBeingTaken =
    ": это имя всё время занимает другая программа; ничего не изменено.";
// The partial file was renamed or replaced by another program while the job ran.
inline constexpr const char* kPartialNameChanged =
    "его имя изменила другая программа: он переименован, удалён или заменён другим файлом";
// A partial file an earlier job left, replaced once the user is told
// (without a question when none can be asked: "Файл "P" остался ...").
inline constexpr const char* kLeftoverBefore = "Файл ";
inline constexpr const char* kLeftoverAfter = " остался от прерванной конвертации; он будет заменён.";
// SQLite's journal beside the partial file could not be made: after its quoted name.
inline constexpr const char* kCompanionTaken =
    ": журнал базы не создан: это имя заняла другая программа (ссылка или чужой файл), а через них ничего не "
    "записывается";
// A link to the destination that another user put in a shared folder.
inline constexpr const char* kDestinationForeignLink =
    " — символическая ссылка другого пользователя в общей папке; по ней ничего не записывается. "
    "Выберите другой файл назначения.";
// The destination's folder is missing: "папка "D" не существует; выберите ...".
inline constexpr const char* kNoSuchFolderBefore = "папка ";
inline constexpr const char* kNoSuchFolderAfter = " не существует; выберите другой файл назначения";
inline constexpr const char* kCannotFlush = ": не удаётся записать на диск: ";
// After the quoted path of the file that found no room, before the reason.
inline constexpr const char* kCannotGrow = ": не удаётся записать: ";
// Why, after kCannotGrow: the cause in words, then the system's own text for
// the error number, `reason`, in the user's language ("диск заполнен (На
// устройстве не осталось свободного места)"); for another number, the
// system's text alone.
inline std::string NoRoomReason(int osError, const std::string& reason) {
    switch (platform::NoRoomCauseOf(osError)) {
        case platform::NoRoomCause::DiskFull: return "диск заполнен (" + reason + ")";
        case platform::NoRoomCause::QuotaUsedUp: return "дисковая квота исчерпана (" + reason + ")";
        case platform::NoRoomCause::FileTooLarge: return "файл достиг наибольшего допустимого размера (" + reason + ")";
        case platform::NoRoomCause::None: break;
    }
    return reason;
}
inline std::string NoRoomReason(int osError) { return NoRoomReason(osError, platform::SystemErrorText(osError)); }

// The system's reason for a failed file operation, in the user's language;
// a status that carries a text of its own keeps it.
inline std::string ReasonOf(const platform::FileStatus& st) {
    return st.message == std::strerror(st.code) ? platform::SystemErrorText(st.code) : st.message;
}
inline constexpr const char* kCannotRename = ": не удаётся переместить в ";
// A partial file a full disk cut short: ""P" занимает на диске 1,3 МБ; удалив его, вы освободите это место."
inline constexpr const char* kPartialTakes = " занимает на диске ";
inline constexpr const char* kPartialTakesAfter = "; удалив его, вы освободите это место.";
// Room the next job needs: "Новая конвертация сама заменит "P", но ей нужно около 4,1 МБ, а свободно
// 0,2 МБ и ещё 1,3 МБ в "P": освободите ещё не меньше 2,6 МБ или выберите файл назначения на другом диске."
inline constexpr const char* kRetryReplaces = " Новая конвертация сама заменит ";
inline constexpr const char* kRetryNeeds = ", но ей нужно около ";
inline constexpr const char* kRetryFree = ", а свободно ";
inline constexpr const char* kRetryFreeInQuota = ", а в пределах квоты свободно ";
inline constexpr const char* kRetryAndIn = " и ещё ";
inline constexpr const char* kRetryIn = " в ";
inline constexpr const char* kRetryFreeMore = ": освободите ещё не меньше ";
inline constexpr const char* kRetryFreeMoreInQuota = ": освободите в пределах квоты ещё не меньше ";
inline constexpr const char* kRetryOtherDisk = " или выберите файл назначения на другом диске.";
// When there is room again by now: " Места теперь хватает: начните конвертацию заново, она сама заменит "P"."
inline constexpr const char* kRetryHasRoom = " Места теперь хватает: начните конвертацию заново, она сама заменит ";
// A job that found no room before its first record: "Ничего не скопировано, и "P" удалён."
inline constexpr const char* kNothingCopiedBefore = "Ничего не скопировано, и ";
inline constexpr const char* kNothingCopiedAfter = " удалён.";
// Room a job needs from the start: " Конвертации нужно около 4,1 МБ, а свободно 0,2 МБ: освободите ещё не
// меньше 3,9 МБ или выберите файл назначения на другом диске."
inline constexpr const char* kJobNeeds = " Конвертации нужно около ";
// When there is room by now: " Места теперь хватает: начните конвертацию заново."
inline constexpr const char* kStartHasRoom = " Места теперь хватает: начните конвертацию заново.";
// A file-size limit: " Файлу нужно вырасти примерно до 4,1 МБ, а ..."
inline constexpr const char* kRetrySizeBefore = " Новому файлу нужно вырасти примерно до ";
inline constexpr const char* kRetrySizeAfter =
    ", а ограничение размера файла этого не позволяет: снимите его (ulimit -f unlimited) и начните конвертацию "
    "заново или выберите файл назначения на диске, где файлы могут быть больше.";
// "Уже скопированные записи сохранены в файле "P"; файл "D" не изменён."
inline constexpr const char* kPartialKeptBefore = "Уже скопированные записи сохранены в файле ";
inline constexpr const char* kPartialKeptMiddle = "; файл ";
inline constexpr const char* kPartialKeptAfter = " не изменён.";
// After the quoted path of a mobile file made from an encrypted desktop file.
inline constexpr const char* kClearCopyNotice =
    " не зашифрован: в нём те же партии открытым текстом. Права доступа к нему не шире, чем у исходного файла.";
inline constexpr const char* kStoppedText = "Конвертация прервана.";
inline constexpr const char* kStoppedNothingWritten = "конвертация прервана; ничего не записано.";

// A partial file whose last write failed half-way, after its quoted path.
// Desktop: "P" повреждён ... командой baselift-cli repair "P" ...
inline constexpr const char* kPartialDamaged = " повреждён: запись в него оборвалась на середине.";
inline constexpr const char* kPartialRepairBefore = " Восстановите его командой baselift-cli repair ";
inline constexpr const char* kPartialRepairAfter = " или начните конвертацию заново.";
inline constexpr const char* kPartialDiscard = " Удалите его и начните конвертацию заново.";
// No check could be made: "P" мог быть повреждён ... baselift-cli check "P" ...
inline constexpr const char* kPartialUnchecked =
    " мог быть повреждён: запись в него оборвалась на середине. Проверьте его командой baselift-cli check ";
inline constexpr const char* kPartialUncheckedAfter = ", прежде чем им пользоваться.";
// " Файл "D" не изменён." (only when a file lay at D)
inline constexpr const char* kDestinationUnchangedBefore = " Файл ";
inline constexpr const char* kDestinationUnchangedAfter = " не изменён.";

// A value the desktop file cannot hold as it is, after the record and the
// field: "BParty nomer 7, поле kom_name: " and what became of it.
inline std::string ValueRecord(const std::string& table, const std::string& keyField, const std::string& key,
                               const std::string& field) {
    return table + " " + keyField + " " + key + ", поле " + field + ": ";
}
inline std::string LostToCodePage(const char* codePage) {
    return std::string("символы, которых нет в кодовой странице ") + codePage + ", записаны как \"?\"";
}
inline std::string CutAtZero(size_t kept, size_t whole) {
    return "текст обрезан на нулевом символе: записано символов " + std::to_string(kept) + " из " +
           std::to_string(whole);
}
// The record is then refused (and, for a player, skipped).
inline std::string TextTooLong(size_t units, size_t fieldUnits) {
    return "текст длиной " + std::to_string(units) + " (в знаках UTF-16) не помещается в поле длиной " +
           std::to_string(fieldUnits) + " (Buffer size exceeded, 20056); запись не скопирована";
}
// The summary's remarks after a table's count: "(пропущено 2, изменено: 3)".
inline constexpr const char* kCountSkipped = "пропущено ";
inline constexpr const char* kCountChanged = "изменено: ";

// ---- Failures of the engine or of SQLite, told by their kind and place ----
// Each is a sentence of ours; the layer's own text and code follow it in
// parentheses (WithEngineText), for reports.
// A damaged source, after its quoted path.
inline constexpr const char* kSourceDamaged = " повреждён: часть его данных не читается";
// Then, for a desktop file: ". Восстановите его командой baselift-cli repair "P" (она сохранит
// прежний файл как .bak)".
inline constexpr const char* kRepairAdviceBefore = ". Восстановите его командой baselift-cli repair ";
inline constexpr const char* kRepairAdviceAfter = " (она сохранит прежний файл как .bak)";
// Where the damage was met, after kSourceDamaged: " (таблица BParty, запись 17)".
inline std::string DamagedPlace(const std::string& table, int64_t record) {
    return " (таблица " + platform::OneLine(table) + ", запись " + std::to_string(record) + ")";
}
// A desktop source table that gave two records of one code or name, which
// its unique indexes cannot hold, after its quoted path (then the repair
// advice): " повреждён: в таблице Site две записи с одним кодом или именем: с
// кодом 5 и именем "x" и с кодом 5 и именем "y", а её индексы не допускают
// повторов", or, when both are alike, " повреждён: его индекс дал запись
// таблицы Site дважды: с кодом 5 и именем "x"".
inline std::string SourceKeyTwice(const std::string& table, const std::string& refused, const std::string& earlier) {
    if (refused == earlier) return " повреждён: его индекс дал запись таблицы " + platform::OneLine(table) + " дважды: " + refused;
    return " повреждён: в таблице " + platform::OneLine(table) + " две записи с одним кодом или именем: " + earlier +
           " и " + refused + ", а её индексы не допускают повторов";
}
// A source another program holds locked, after its quoted path.
inline constexpr const char* kSourceLocked = " заблокирован другой программой; закройте его там и начните снова";
// A desktop source that needs repair (not closed properly, or of an old
// format), which a conversion never does itself: after its quoted path.
inline constexpr const char* kSourceNeedsRepair =
    " требует восстановления (в прошлый раз его не закрыли правильно, или он старого формата), а конвертация "
    "свой источник не меняет; он оставлен как был. Восстановите его командой baselift-cli repair (она сохранит "
    "прежний файл как .bak), затем конвертируйте.";
// A destination that refused a record of a name table, by the refusal's
// kind; the store's account (which names the table and the field) follows
// in parentheses: "Запись с кодом 70000 и именем "x" не записана: значение вне диапазона поля (…)".
enum class RefusalReason { OutOfRange, TooLong, Taken };
inline std::string RecordRefused(const std::string& code, const std::string& name, RefusalReason why) {
    return "Запись с кодом " + platform::OneLine(code) + " и именем \"" + platform::OneLine(name) +
           "\" не записана: " +
           (why == RefusalReason::OutOfRange ? "значение вне диапазона поля"
            : why == RefusalReason::TooLong  ? "текст длиннее, чем вмещает поле"
                                             : "в таблице уже есть запись с таким кодом или именем");
}
// A game the destination refused, by its nomer: "Партия nomer 7 не записана: поле не вмещает её
// значение (…)" (`outOfRange`), else "…: файл назначения её не принял (…)"; the store's account
// (naming the field and its range) follows in parentheses.
inline std::string GameRefused(const std::string& nomer, bool outOfRange) {
    return "Партия nomer " + platform::OneLine(nomer) + " не записана: " +
           (outOfRange ? "поле не вмещает её значение" : "файл назначения её не принял");
}

// The record a refused one collides with, after RecordRefused: "…с таким кодом или именем: с кодом 1
// и именем "…" (имена совпадают в первых 150 знаках, а больше поле не хранит)".
inline constexpr const char* kCollidesWith = ": ";
inline std::string RecordNamed(const std::string& code, const std::string& name) {
    return "с кодом " + platform::OneLine(code) + " и именем \"" + platform::OneLine(name) + "\"";
}
inline std::string NamesAlikeInFirst(size_t characters) {
    return " (имена совпадают в первых " + std::to_string(characters) + " знаках, а больше поле не хранит)";
}

// A desktop file of the engine's format that lacks a table or an index of
// the game database: ""x.bbp" — файл базы данных, но не база партий: в нём
// нет таблицы BParty с индексом IndexNomer".
inline std::string NotAGameDatabase(const std::string& path, const std::string& table, const std::string& index) {
    return "\"" + platform::OneLine(path) + "\" — файл базы данных, но не база партий: в нём нет таблицы " + table +
           (index.empty() ? std::string() : " с индексом " + index);
}

// A code that is no integer: ""one" — не целое число".
inline std::string NotAnInteger(const std::string& text) { return "\"" + platform::OneLine(text) + "\" — не целое число"; }
inline constexpr const char* kBlobIsNoInteger = "двоичное значение (BLOB) не может быть целым числом";
// The code of a refused record could not be read for its report line:
// "таблица P_name, столбец Code, запись 2: "one" — не целое число".
inline std::string CodeUnreadable(const std::string& table, int64_t record, const std::string& why) {
    return "таблица " + platform::OneLine(table) + ", столбец Code, запись " + std::to_string(record) + ": " + why;
}

// ---- The password of an encrypted desktop file ----
// The question on the terminal and in the window, naming the file:
// "Пароль базы "games.bbp": " (the window shows it above the edit box, less the space).
inline std::string PasswordQuestion(const std::string& path) {
    return "Пароль базы \"" + platform::OneLine(path) + "\": ";
}
inline constexpr const char* kPasswordCaption = "Зашифрованная база партий";
// Above the question after a refused password; the window asks again.
inline constexpr const char* kWrongPassword = "Неверный пароль.";
inline constexpr const char* kPasswordOk = "ОК";
inline constexpr const char* kPasswordCancel = "Отмена";
// The question was cancelled (Cancel, Ctrl-D): nothing was opened.
inline constexpr const char* kPasswordCancelled = "ввод пароля отменён; ничего не записано.";
// A refused password, the last try: after it, the engine's own text and code
// in parentheses.
inline std::string WrongPasswordFor(const std::string& path) {
    return "Неверный пароль базы \"" + platform::OneLine(path) + "\"";
}
// An encrypted file given without a password where none can be asked.
inline std::string EncryptedWithoutPassword(const std::string& path) {
    return "\"" + platform::OneLine(path) +
           "\" зашифрован, а пароль не дан: запишите его в файл и назовите этот файл в --password-file";
}
// The engine's own message after a Russian one, for reports:
// "Неверный пароль базы "x" (Cannot open database - incorrect password - Native error: 30445)".
inline std::string WithEngineText(const std::string& sentence, const std::string& engineText) {
    return sentence + " (" + engineText + ")";
}

// ---- The desktop store's own failures, about a field's value ----
// A large value whose pages gave fewer bytes than its length.
inline std::string ValueEndedEarly(const std::string& field, int64_t done, int64_t size) {
    return "значение поля " + platform::OneLine(field) + " кончилось после " + std::to_string(done) + " байт из " +
           std::to_string(size) + ": его страницы, возможно, повреждены";
}
inline std::string ValueNotWritten(const std::string& field) {
    return "не удаётся записать значение поля " + platform::OneLine(field);
}

}  // namespace baselift::texts
