#pragma once
// The texts the commands themselves word about the files they were given
// (UTF-8). Like the job's texts they are Russian; the command line's usage
// (help, option errors, --version) is English, and the engine's own texts are
// shown as it gives them.

#include <string>
#include <vector>

#include "engine/components/NEVDatabaseRepair.h"
#include "platform/TerminalText.h"

namespace baselift::cli::messages {

// A file name or a name from a file, quoted, on the message's own line.
// Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on a literal
// prepended to a temporary.
inline std::string Quoted(const std::string& path) {
    std::string quoted(1, '"');
    quoted += platform::OneLine(path);
    quoted += '"';
    return quoted;
}

inline std::string UnknownEdition(const std::string& path) {
    return Quoted(path) + " — не база ни настольной, ни мобильной версии";
}

inline std::string NotADesktopFile(const std::string& path) {
    return Quoted(path) + " — не файл настольной версии";
}

inline std::string DestinationIsSource(const std::string& path) {
    return Quoted(path) + " — сам исходный файл; выберите другой файл назначения";
}

inline std::string ReplaceNotConfirmed(const std::string& path) {
    return "файл " + Quoted(path) +
           " существует, замена не подтверждена (--yes заменяет); ничего не записано";
}

inline std::string RepairLostData(const std::string& path, const std::string& losses) {
    return "при восстановлении " + Quoted(path) + " потеряны данные: " + losses;
}

// What a repair lost, after RepairLostData: "не перенесены целиком таблицы: BParty; потеряно записей: 3
// (BParty: скопировано 57 из 60); значений заменено пустыми: 2".
inline std::string RepairLosses(const TNEVRepairLosses& losses) {
    std::string tables;
    for (const std::string& t : losses.Tables) tables += (tables.empty() ? "" : ", ") + platform::OneLine(t);
    std::string cutShort;
    for (const TNEVRepairTableCount& c : losses.Counts)
        if (c.Missing() > 0)
            cutShort += (cutShort.empty() ? " (" : ", ") + platform::OneLine(c.Table) + ": скопировано " +
                        std::to_string(c.Copied) + " из " + std::to_string(c.Stated);
    if (!cutShort.empty()) cutShort += ")";
    return "не перенесены целиком таблицы: " + (tables.empty() ? std::string("нет") : tables) +
           "; потеряно записей: " + std::to_string(losses.Records) + cutShort +
           "; значений заменено пустыми: " + std::to_string(losses.Values);
}

// A repair that kept everything; the engine's log above it names the backup.
inline std::string RepairComplete(const std::string& path) {
    return Quoted(path) + " восстановлен, ничего не потеряно; повреждённый файл сохранён, как сказано выше.";
}

// repair of a file another repair is working on; `holder` names it
// ("другой процесс 1234 (baselift-cli repair games.bbp)").
inline std::string RepairRunning(const std::string& path, const std::string& holder) {
    return Quoted(path) + " уже восстанавливает " + holder + "; дождитесь его конца. Ничего не изменено";
}

// Both files given to verify are of one edition.
inline std::string BothOfOneEdition(const std::string& a, const std::string& b, bool desktop) {
    return "verify сравнивает файл настольной версии с файлом мобильной; " + Quoted(a) + " и " + Quoted(b) +
           " — оба файлы " + (desktop ? "настольной" : "мобильной") + " версии";
}

// A conversion whose source was repaired on the way in, losing data.
inline std::string SourceRepairLostData(const std::string& source, const std::string& destination) {
    return "при восстановлении источника " + Quoted(source) + " потеряны данные (см. журнал выше); файл " +
           Quoted(destination) + " записан из восстановленного источника, потерянного в нём нет";
}

// --strict after a conversion that skipped players or changed values.
inline std::string SkippedUnderStrict(const std::string& destination, long long skipped, long long changed = 0) {
    std::string what;
    if (skipped) what = "пропущено игроков: " + std::to_string(skipped);
    if (changed) what += (what.empty() ? "" : ", ") + std::string("изменено значений: ") + std::to_string(changed);
    return "файл " + Quoted(destination) + " записан, но " + what + " (--strict): с --strict это ошибка";
}

// dump of a table the file does not have, or of an index its table does not
// have, listing the names there are.
// `table` is empty for an unknown table, else the table of the unknown index.
inline std::string UnknownName(const std::string& path, const std::string& name, const std::string& table,
                               const std::vector<std::string>& known) {
    std::string list;
    for (const std::string& n : known) list += (list.empty() ? "" : ", ") + platform::OneLine(n);
    if (list.empty()) list = "(нет)";
    if (table.empty()) return "в " + Quoted(path) + " нет таблицы " + Quoted(name) + "; таблицы в нём: " + list;
    return "в " + Quoted(path) + " у таблицы " + Quoted(table) + " нет индекса " + Quoted(name) +
           "; её индексы: " + list;
}

// check of a file with no finding (its lost-space warnings, if any, above it).
inline std::string FileIsSound(const std::string& path, size_t warnings) {
    std::string text = Quoted(path) + " проверен: повреждений нет";
    if (warnings > 0) text += " (предупреждений о потерянном месте: " + std::to_string(warnings) + ")";
    return text + ".";
}

// A command's output (stdout) refused bytes; `reason` is the system's text.
inline std::string OutputLost(const std::string& reason) {
    return "не удалось записать в стандартный вывод: " + reason + "; вывод неполон";
}

// new-mobile or new-desktop could not write the empty file.
inline std::string NewFileNotWritten(const std::string& path, const std::string& reason, bool oldFileKept) {
    return Quoted(path) + ": пустая база не записана: " + reason +
           (oldFileKept ? "; прежний файл не изменён" : "; ничего не записано");
}

}  // namespace baselift::cli::messages
