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

#include <cstdint>
#include <stdexcept>
#include <string>

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

class ENEVEngineError : public EDatabaseError {
public:
    ENEVEngineError(int32_t errorCode, const std::string& errorMessage);

    int32_t ErrorCode() const { return FErrorCode; }
    // The cursor's own message (empty for every code but -8).
    const std::string& ErrorMessage() const { return FErrorMessage; }

    // The text of an outcome code: the fixed texts of -1 to -13, the passed
    // message for -8; an unknown code gives the passed message.
    static std::string TextOfCode(int32_t errorCode, const std::string& errorMessage);

private:
    int32_t FErrorCode;
    std::string FErrorMessage;
};
