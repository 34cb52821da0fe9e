/*
 * Turns the outcome code of a failed cursor change into an exception. The constructor builds
 * everything in its initializer list: TextOfCode supplies the end of the message, KindOfCode the
 * error kind, and HasCause decides whether the native code and operating-system error of a caught
 * failure are carried along. For a code without a cause those two numbers are set to 0, whatever
 * the caller passed.
 */
#include "engine/components/NEVEngineError.h"

#include "engine/components/NEVCursorOutcome.h"

std::string ENEVEngineError::TextOfCode(int32_t errorCode, const std::string& errorMessage) {
    switch (errorCode) {
        case coInsertNotStored:
            return "Error adding record";
        case coUpdateNotStored:
            return "Error updating record";
        case coDeleteFailed:
            return "Error deleting record";
        case coChangedBeforeUpdate:
            return "Error updating record - record was modified by another process";
        case coChangedBeforeDelete:
            return "Error deleting record - record was modified by another process";
        case coGoneBeforeUpdate:
            return "Error updating record - record was deleted by another process";
        case coGoneBeforeDelete:
            return "Error deleting record - record was deleted by another process";
        case coEditOfTemporary:
            return "Cannot update record in temporary mode";
        case coDeleteOfTemporary:
            return "Cannot delete record in temporary mode";
        case coCancelOfTemporary:
            return "Cannot cancel operation in temporary mode";
        case coRecordLocked:
            return "Record is locked";
        case coTableLocked:
            return "Table is locked";
        default:
            return errorMessage;  // coPreparationFailed: the cursor's message
    }
}

namespace {

// The codes whose cause is a caught failure: a failed preparation always,
// an insert not stored when the record manager kept why.
bool HasCause(int32_t errorCode) {
    return errorCode == coPreparationFailed || errorCode == coInsertNotStored;
}

// An insert whose cause has an empty message falls through to Failure, because no reason was kept
// for it. A failed preparation takes the kind of its cause even then.
platform::ErrorKind KindOfCode(int32_t errorCode, const TNEVErrorInfo& cause) {
    if (HasCause(errorCode) && (errorCode == coPreparationFailed || !cause.Message.empty())) return cause.Kind;
    if (errorCode == coRecordLocked || errorCode == coTableLocked) return platform::ErrorKind::Locked;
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
    // The text of this code is fixed and gives no reason, so the reason goes into the detail. The
    // text of coPreparationFailed is already the caught message.
    if (errorCode == coInsertNotStored) SetDetail(cause.Message);
}
