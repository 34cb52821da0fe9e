#pragma once
// A table or index that a command asked for by name and the file does not
// have. It carries the names the file does have, so that the command line
// can say what to ask for instead; what() is a plain English fallback.

#include <string>
#include <utility>
#include <vector>

#include "platform/ErrorKind.h"

namespace platform {

class UnknownNameError : public KindedError {
public:
    enum class Object { Table, Index };

    // `table` is the table an unknown index was looked for in (empty for a
    // table); `known` the names of that kind the file has, in its order.
    UnknownNameError(Object object, std::string name, std::string table, std::vector<std::string> known)
        : KindedError(Fallback(object, name, table)),
          FObject(object),
          FName(std::move(name)),
          FTable(std::move(table)),
          FKnown(std::move(known)) {}

    Object What() const { return FObject; }
    const std::string& Name() const { return FName; }
    const std::string& Table() const { return FTable; }
    const std::vector<std::string>& Known() const { return FKnown; }

private:
    static std::string Fallback(Object object, const std::string& name, const std::string& table) {
        return object == Object::Table ? "no such table: " + name : "no such index of table " + table + ": " + name;
    }

    Object FObject;
    std::string FName, FTable;
    std::vector<std::string> FKnown;
};

}  // namespace platform
