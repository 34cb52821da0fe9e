#pragma once
// FieldPositionMemo: a cursor's field positions by the exact spelling its
// caller uses. The job asks each cursor for the same dozen field names for
// every record; the cursor's own lookup (case-insensitive, by the format's
// name rule) runs once per spelling, and every later ask is an exact compare
// of a few short strings. Valid as long as the cursor's field list is: the
// cursors build theirs once, when they are opened.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace baselift {

template <typename Position>
class FieldPositionMemo {
public:
    // The position of `name`, from `resolve(name)` the first time this
    // spelling is asked for. A failed resolve (it throws) stores nothing.
    template <typename Resolve>
    Position Find(std::string_view name, Resolve&& resolve) {
        for (const auto& [spelling, position] : entries_)
            if (spelling == name) return position;
        Position position = resolve(name);
        entries_.emplace_back(std::string(name), position);
        return position;
    }

private:
    std::vector<std::pair<std::string, Position>> entries_;
};

}  // namespace baselift
