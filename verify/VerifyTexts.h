#pragma once
// The verification's texts that the window and the command line show.

namespace baselift::verify::texts {

// Every record of either file has its equal in the other.
inline constexpr const char* kAllRecordsMatch = "Проверено: все записи совпадают.";

}  // namespace baselift::verify::texts
