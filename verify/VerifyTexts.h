#pragma once
// The verification's texts that the window and the command line show (UTF-8).

#include <cstdint>
#include <string>

namespace baselift::verify::texts {

// Every record of either file has its equal in the other.
inline constexpr const char* kAllRecordsMatch = "Проверено: все записи совпадают.";

// Every record matches but the players the desktop table refused.
inline std::string AllRecordsMatchExceptRejected(int64_t rejected) {
    return "Проверено: все записи совпадают, кроме отклонённых игроков: " + std::to_string(rejected) + ".";
}

// A difference, after "table keyField key: ".
inline std::string FieldDiffers(const std::string& field, const std::string& a, const std::string& b) {
    return "поле " + field + " различается: A " + a + " | B " + b;
}
// A field the conversion had to change (a character lost to the code page, a
// text cut), after "table keyField key: ".
inline std::string FieldChanged(const std::string& field, const std::string& a, const std::string& b) {
    return "поле " + field + " изменено при конвертации: A " + a + " | B " + b;
}
inline constexpr const char* kOnlyInA = "есть только в A";
inline constexpr const char* kOnlyInB = "есть только в B";
// Followed by why the desktop table refused the player.
inline constexpr const char* kOnlyInMobileRejected = "есть только в мобильном файле: отклонён таблицей настольной версии: ";

// Why the desktop players table refuses a mobile player.
inline std::string CodeOutOfRange(int64_t code, int64_t max) {
    return "его код " + std::to_string(code) + " вне диапазона поля настольной версии от 0 до " + std::to_string(max);
}
inline std::string NameTooLong(size_t units, size_t fieldUnits) {
    return "его имя длиной " + std::to_string(units) + " (в знаках UTF-16) не помещается в поле длиной " +
           std::to_string(fieldUnits);
}
inline std::string CodeTaken(int64_t code) {
    return "в таблице настольной версии уже есть код " + std::to_string(code);
}
inline std::string NameTaken(const std::string& code) {
    return "в таблице настольной версии уже есть его имя, с кодом " + code;
}
// A player without a code (or without a name) when the table holds one already.
inline constexpr const char* kNoCodeTaken = "в таблице настольной версии уже есть игрок без кода";
inline std::string NoNameTaken(const std::string& code) {
    return "в таблице настольной версии уже есть игрок без имени, с кодом " + code;
}

// A BLOB value: "длина 300, с байта 295: 0a0b..." ("с байта" only when the
// shown bytes do not start at the first).
inline std::string BlobLength(size_t bytes) { return "длина " + std::to_string(bytes); }
inline std::string FromByte(size_t from) { return ", с байта " + std::to_string(from); }

// The files and the table a record of the comparison is in.
inline std::string BothFiles(const std::string& desktop, const std::string& mobile, const std::string& table) {
    return "\"" + desktop + "\" и \"" + mobile + "\", таблица " + table;
}
// One file and a table of it: ""a.bbp", таблица BParty".
inline std::string OneFile(const std::string& path, const std::string& table) {
    return "\"" + path + "\", таблица " + table;
}
// A key that is no integer, at record `record` of `where` (OneFile).
inline std::string KeyNotInteger(const std::string& where, int64_t record, const std::string& keyField) {
    return where + ", запись " + std::to_string(record) + ": в ключевом поле " + keyField + " не целое число";
}
// The records of `where` came out of key order: its index is likely damaged.
inline std::string NotInKeyOrder(const std::string& where, const std::string& keyField, const std::string& key,
                                 const std::string& before) {
    return where + ": записи идут не по возрастанию " + keyField + " (" + key + " после " + before +
           "); индекс файла, возможно, повреждён";
}
// A BLOB whose reader gave fewer bytes than its size.
inline constexpr const char* kBlobEndedEarly = "значение BLOB кончилось раньше, чем обещала его длина";
// The verification ended before its end on the user's request.
inline constexpr const char* kVerificationStopped = "Проверка прервана.";

// Memory ran out while a record was compared.
inline std::string OutOfMemoryAt(const std::string& where, const std::string& keyField, const std::string& key) {
    return where + ", запись " + keyField + " " + key + ": не хватает памяти, чтобы сравнить её";
}

// Memory ran out while record `record` of `where` (OneFile) was read.
inline std::string OutOfMemoryReading(const std::string& where, int64_t record) {
    return where + ", запись " + std::to_string(record) + ": не хватает памяти, чтобы прочитать её";
}

// The text report's summary.
inline const char* EditionName(const std::string& edition) {
    return edition == "desktop" ? "настольная версия" : edition == "mobile" ? "мобильная версия" : "";
}
inline constexpr const char* kColumnHeaders[] = {"таблица",    "в A",        "в B",        "равны",
                                                 "различаются", "только в A", "только в B", "отклонены",
                                                 "изменены"};
inline constexpr const char* kFilesDiffer = "Файлы различаются.";
// The last line of the text report.
inline std::string Verdict(bool allMatch, int64_t rejected, int64_t changed) {
    if (!allMatch) return kFilesDiffer;
    if (rejected == 0 && changed == 0) return kAllRecordsMatch;
    std::string s = "Проверено: все записи совпадают, кроме ";
    if (rejected) s += "отклонённых игроков: " + std::to_string(rejected);
    if (changed) s += std::string(rejected ? " и " : "") + "изменённых при конвертации: " + std::to_string(changed);
    return s + ".";
}
inline constexpr const char* kCannotWriteReport = "не удаётся записать отчёт проверки: ";

// A verified conversion whose new file differs from its source.
inline std::string VerificationFailed(const std::string& source, const std::string& destination, int64_t differences) {
    return "Проверка не пройдена: в \"" + destination + "\" не те же записи, что в \"" + source +
           "\" (различий: " + std::to_string(differences) + "; A — исходный файл, B — новый)";
}

}  // namespace baselift::verify::texts
