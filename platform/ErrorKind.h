#pragma once
// What kind of failure an error is, so that a caller can tell a refused
// record from a failing disk without reading message texts.
//
// Errors of every layer (the engine's exceptions, the component errors,
// the mobile store's errors) derive from KindedError and keep their own
// message and codes unchanged; the kind only adds a classification. An
// exception that is no KindedError is of kind Failure (std::bad_alloc:
// OutOfMemory).

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

enum class ErrorKind : uint8_t {
    Failure,      // not classified further (a program fault, a bad argument ...)
    Rejected,     // a record refused by a constraint of its table (unique key, not null, check)
    OutOfRange,   // a value its field cannot hold
    Damaged,      // a file that does not hold what its format requires
    IO,           // the operating system refused a file operation; OSError() says why
    OutOfMemory,  // an allocation or a memory limit
    Locked,       // a lock held by another session or process
    WrongPassword,  // an encrypted file refused the password given (or the lack of one)
};

// A record that its table refuses: the job reports and skips such a record
// and ends on every other kind.
inline bool IsRejection(ErrorKind kind) {
    return kind == ErrorKind::Rejected || kind == ErrorKind::OutOfRange;
}

inline const char* ErrorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Failure:
            return "failure";
        case ErrorKind::Rejected:
            return "rejected";
        case ErrorKind::OutOfRange:
            return "out of range";
        case ErrorKind::Damaged:
            return "damaged file";
        case ErrorKind::IO:
            return "I/O";
        case ErrorKind::OutOfMemory:
            return "out of memory";
        case ErrorKind::Locked:
            return "locked";
        case ErrorKind::WrongPassword:
            return "wrong password";
    }
    return "failure";
}

class KindedError : public std::runtime_error {
public:
    explicit KindedError(const std::string& message, ErrorKind kind = ErrorKind::Failure, int osError = 0)
        : std::runtime_error(message), FKind(kind), FOSError(osError) {}

    ErrorKind Kind() const { return FKind; }
    // The operating system's error number behind an IO (or Locked) error; 0 when none.
    int OSError() const { return FOSError; }
    // The message of the failure behind an error whose own message is a
    // fixed text (e.g. "Error adding record" after a failed write); empty
    // when there is none. Shown after the message.
    const std::string& Detail() const { return FDetail; }
    // The failing layer's own code of the error as it writes it ("Native
    // error: 10469" for the engine, "SQLite result code 13"); empty when the
    // error has none.
    virtual std::string NativeCodeText() const { return {}; }

protected:
    void SetDetail(std::string detail) { FDetail = std::move(detail); }
    void SetKind(ErrorKind kind, int osError) {
        FKind = kind;
        FOSError = osError;
    }

private:
    ErrorKind FKind;
    int FOSError;
    std::string FDetail;
};

// The error's message followed, when it has one, by its Detail on a line of its own.
inline std::string MessageWithDetail(const std::exception& e) {
    const auto* k = dynamic_cast<const KindedError*>(&e);
    if (!k || k->Detail().empty()) return e.what();
    return std::string(e.what()) + "\n" + k->Detail();
}

inline ErrorKind KindOf(const std::exception& e) {
    if (const auto* k = dynamic_cast<const KindedError*>(&e)) return k->Kind();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return ErrorKind::OutOfMemory;
    return ErrorKind::Failure;
}

inline int OSErrorOf(const std::exception& e) {
    const auto* k = dynamic_cast<const KindedError*>(&e);
    return k ? k->OSError() : 0;
}

// The kind of an operating-system error number (OsError.h): a lock or
// sharing conflict is Locked, a failed allocation OutOfMemory, anything else
// IO. Implemented once per operating system (OsErrorPosix.cpp, OsErrorWindows.cpp).
ErrorKind KindOfOSError(int errorNumber);

}  // namespace platform
