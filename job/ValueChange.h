#pragma once
// A value the destination could not store as it is and stored as well as it
// could: the record (its table, key field and key), the field, and what
// became of the value ("символы, которых нет в кодовой странице …").

#include <string>

#include "job/JobTexts.h"

namespace baselift {

struct ValueChange {
    std::string table;
    std::string keyField;
    std::string key;  // as text: the number, "null", or the text itself
    std::string field;
    std::string what;
};

// The line the command line prints for it: the record, the field, then what happened.
inline std::string ValueChangeLine(const ValueChange& change) {
    return texts::ValueRecord(change.table, change.keyField, change.key, change.field) + change.what;
}

}  // namespace baselift
