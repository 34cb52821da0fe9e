/*
 * Turns a cursor's numeric outcome code into the exception a dataset raises. The constructor
 * builds the message through TextOfCode, picks the kind through KindOfCode, and keeps the caught
 * failure's native and operating-system codes only where HasCause allows it. TextOfCode also works
 * alone: the repair's record copy uses it to log a post that set an error code without throwing.
 */
#include "engine/components/NEVEngineError.h"

std::string ENEVEngineError::TextOfCode(int32_t errorCode, const std::string& errorMessage) {
    switch (errorCode) {
        case -1:
            return "Error adding record";
        case -2:
            return "Error updating record";
        case -3:
            return "Error deleting record";
        case -4:
            return "Error updating record - record was modified by another process";
        case -5:
            return "Error deleting record - record was modified by another process";
        case -6:
            return "Error updating record - record was deleted by another process";
        case -7:
            return "Error deleting record - record was deleted by another process";
        case -9:
            return "Cannot update record in temporary mode";
        case -10:
            return "Cannot delete record in temporary mode";
        case -11:
            return "Cannot cancel operation in temporary mode";
        case -12:
            return "Record is locked";
        case -13:
            return "Table is locked";
        default:
            return errorMessage;  // -8: the cursor's message
    }
}

namespace {

// The codes whose cause is a caught failure: -8 always, -1 when the record
// manager kept why it could not store the record.
bool HasCause(int32_t errorCode) {
    return errorCode == -8 || errorCode == -1;
}

// Code -8 takes the cause's kind even when its message is empty, but -1 needs a message as the
// sign that a cause was recorded. So -1 with an empty cause gives Failure, whatever its Kind
// holds.
platform::ErrorKind KindOfCode(int32_t errorCode, const TNEVErrorInfo& cause) {
    if (HasCause(errorCode) && (errorCode == -8 || !cause.Message.empty())) return cause.Kind;
    if (errorCode == -12 || errorCode == -13) return platform::ErrorKind::Locked;
    return platform::ErrorKind::Failure;
}

}  // namespace

ENEVEngineError::ENEVEngineError(int32_t errorCode, const std::string& errorMessage,
                                 const TNEVErrorInfo& cause)
    : EDatabaseError(
          "Nevorate Engine Error # " + std::to_string(errorCode) + " " + TextOfCode(errorCode, errorMessage),
          KindOfCode(errorCode, cause), HasCause(errorCode) ? cause.OSError : 0),
      FErrorCode(errorCode),
      FErrorMessage(errorMessage),
      FNativeError(HasCause(errorCode) ? cause.NativeError : 0) {
    // For -8 the reason is already in the message through TextOfCode, so only -1 needs it stored
    // apart.
    if (errorCode == -1) SetDetail(cause.Message);
}
