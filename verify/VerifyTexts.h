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

}  // namespace baselift::verify::texts
