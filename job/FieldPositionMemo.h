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
    // The search starts at the entry after the last one found: a caller that
    // asks for the same names in the same order every record finds each one
    // at the first compare.
    template <typename Resolve>
    Position Find(std::string_view name, Resolve&& resolve) {
        const size_t n = entries_.size();
        for (size_t k = 0, i = next_; k < n; ++k, i = i + 1 == n ? 0 : i + 1) {
            if (entries_[i].first != name) continue;
            next_ = i + 1 == n ? 0 : i + 1;
            return entries_[i].second;
        }
        Position position = resolve(name);
        entries_.emplace_back(std::string(name), position);
        next_ = 0;
        return position;
    }

private:
    std::vector<std::pair<std::string, Position>> entries_;
    size_t next_ = 0;  // where the next search starts; < entries_.size() once there is an entry
};

}  // namespace baselift
