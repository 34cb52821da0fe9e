#pragma once
#include <stdexcept>

namespace baselift {

// A failure of the mobile store: SQLite's own message, or the store's own
// for a value it cannot convert.
class MobileStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace baselift
