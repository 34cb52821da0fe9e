#pragma once
// The errors of the component layer.
//
// EDatabaseError stands for the platform's database error class: every
// failure of the session, database and dataset components that is not an
// engine exception raises it with the component's own text ("Database name
// missing", "Dataset not in edit or insert mode" ...).
//
// ENEVEngineError is what a dataset raises when its cursor reports a failed
// change: the cursor's outcome code (-1 to -13) and, for -8, the message of
// the exception the cursor caught. Its message reads
//   "Nevorate Engine Error # " + code in decimal + " " + the text of the code,
// e.g. "Nevorate Engine Error # -1 Error adding record".
//
// Both carry a kind (platform/ErrorKind.h). For -8 it is the kind of the
// exception the cursor caught, with that exception's native code and
// operating-system error, so a record refused by a constraint stays
// distinguishable from a failing disk after it has crossed the cursor. For
// -1 the same comes from the failure that kept the record from being
// stored, whose message is then Cause() (the message itself keeps its
// fixed text).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/foundation/NEVExcept.h"
#include "platform/ErrorKind.h"

class EDatabaseError : public platform::KindedError {
public:
    explicit EDatabaseError(const std::string& message,
                            platform::ErrorKind kind = platform::ErrorKind::Failure, int osError = 0)
        : platform::KindedError(message, kind, osError) {}
};

class ENEVEngineError : public EDatabaseError {
public:
    // `kind`, `nativeError` and `osError` describe the caught exception of
    // -8; for the other codes the kind follows from the code (-12, -13:
    // Locked; the rest Failure).
    ENEVEngineError(int32_t errorCode, const std::string& errorMessage, const TNEVErrorInfo& cause = {});

    int32_t ErrorCode() const { return FErrorCode; }
    // The engine's native code of the failure behind -8 or -1 (0 when it
    // was no engine exception, and for every other code).
    int32_t NativeError() const { return FNativeError; }
    // That code as the engine writes it; empty when there is none.
    std::string NativeCodeText() const override {
        return FNativeError != 0 ? "Native error: " + std::to_string(FNativeError) : std::string();
    }
    // The message of the failure behind -1 (empty when none is known and
    // for every other code).
    const std::string& Cause() const { return Detail(); }
    // The cursor's own message (empty for every code but -8).
    const std::string& ErrorMessage() const { return FErrorMessage; }

    // The text of an outcome code: the fixed texts of -1 to -13, the passed
    // message for -8; an unknown code gives the passed message.
    static std::string TextOfCode(int32_t errorCode, const std::string& errorMessage);

private:
    int32_t FErrorCode;
    std::string FErrorMessage;
    int32_t FNativeError;
};
