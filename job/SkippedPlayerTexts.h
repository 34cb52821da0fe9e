#pragma once

#include <string>
// The texts of the skipped-player list (UTF-8): its reasons, its details,
// its heading and the CSV header.

namespace baselift::texts {

// The reasons, as the list's column and the CSV show them.
inline constexpr const char* kSkipDuplicateCode = "повторный код";
inline constexpr const char* kSkipDuplicateName = "повторное имя";
inline constexpr const char* kSkipEmptyName = "пустое имя";
inline constexpr const char* kSkipOutOfRange = "вне диапазона";
inline constexpr const char* kSkipNameTooLong = "длинное имя";

// The details: "код 17 уже у игрока «Иванов»", "это имя уже у игрока с кодом 17", ...
inline constexpr const char* kSkipCodeBefore = "код ";
inline constexpr const char* kSkipCodeHeldBy = " уже у игрока ";
inline constexpr const char* kSkipCodeUnknown = "этот код уже есть в таблице";
inline constexpr const char* kSkipNameHeldBy = "это имя уже у игрока с кодом ";
inline constexpr const char* kSkipNameUnknown = "такое имя (в пределах длины поля) уже есть в таблице";
inline constexpr const char* kSkipEmptyHeldBy = "без имени уже игрок с кодом ";
inline constexpr const char* kSkipEmptyUnknown = "игрок без имени уже есть в таблице";
inline constexpr const char* kSkipCodeRange = "код вне диапазона поля, от 0 до ";
inline constexpr const char* kSkipValueRange = "значение вне диапазона поля";
// After "длинное имя": how long the name is and what the field holds.
inline std::string SkipNameLength(size_t units, size_t fieldUnits) {
    return "имя длиной " + std::to_string(units) + " (в знаках UTF-16) не помещается в поле длиной " +
           std::to_string(fieldUnits);
}

// "Пропущено игроков: 3 (таблица игроков настольной версии их не принимает):"
inline constexpr const char* kSkippedHeadingBefore = "Пропущено игроков: ";
inline constexpr const char* kSkippedHeadingAfter = " (таблица игроков настольной версии их не принимает):";

// The CSV's header record.
inline constexpr const char* kSkippedCsvCode = "код";
inline constexpr const char* kSkippedCsvName = "имя";
inline constexpr const char* kSkippedCsvReason = "причина";
inline constexpr const char* kSkippedCsvOtherCode = "код совпадающего игрока";
inline constexpr const char* kSkippedCsvOtherName = "имя совпадающего игрока";

// "Не удаётся записать список пропущенных игроков в "P": <reason>"
inline constexpr const char* kSkippedCsvCannotWrite = "Не удаётся записать список пропущенных игроков в ";

// --skipped naming the conversion's own source or destination: ""P" — файл
// конвертации; список пропущенных игроков запишите в другой файл"
inline constexpr const char* kSkippedCsvIsJobFile =
    " — файл самой конвертации; список пропущенных игроков запишите в другой файл";

}  // namespace baselift::texts
