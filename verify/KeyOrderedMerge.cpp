/*
 * Pairs two key-ordered record streams in one forward pass. Each walk reads its key after every
 * cursor step, checks that keys never go down and numbers repeats; the merge compares the two
 * current keys and tells the visitor what it found. Keys 3, 5, 5 against 5, 7 give: 3 unpaired,
 * the two first 5s compared, the second 5 gathered, the runs closed, 7 unpaired.
 */
#include "verify/KeyOrderedMerge.h"

#include <new>
#include <stdexcept>

#include "platform/ErrorKind.h"
#include "verify/VerifyTexts.h"

namespace baselift::verify {
namespace {

// Null sorts before every number, as both stores order it.
bool Less(const std::optional<int64_t>& a, const std::optional<int64_t>& b) {
    // Strict: two nulls, like two equal numbers, are not less either way, so the merge treats them
    // as the same key.
    if (!a) return b.has_value();
    return b && *a < *b;
}

}  // namespace

std::string RecordKey::ToString() const {
    std::string s = value ? std::to_string(*value) : "null";
    if (occurrence > 1) s += " #" + std::to_string(occurrence);
    return s;
}

KeyedWalk::KeyedWalk(RecordCursor& cursor, std::string keyField, std::string where)
    : cursor_(cursor), keyField_(std::move(keyField)), where_(std::move(where)) {}

void KeyedWalk::Start() {
    read_ = 0;
    key_ = RecordKey{};
    NamingOutOfMemory([&] { cursor_.First(); });
    if (!cursor_.Eof()) ReadKey();
}

void KeyedWalk::Advance() {
    NamingOutOfMemory([&] { cursor_.Next(); });
    if (!cursor_.Eof()) ReadKey();
}

template <typename Step>
void KeyedWalk::NamingOutOfMemory(const Step& step) {
    // A record too large for the memory left fails as it is fetched:
    // named by its place, the next after the records read.
    auto named = [&](const std::string& detail) {
        // `read_` grows only once a key is accepted, so during a step the record being fetched is
        // number `read_ + 1`.
        return platform::KindedError(texts::OutOfMemoryReading(where_, read_ + 1) + detail,
                                     platform::ErrorKind::OutOfMemory);
    };
    try {
        step();
    } catch (const std::bad_alloc&) {
        throw named("");
    } catch (const std::exception& e) {
        if (platform::KindOf(e) != platform::ErrorKind::OutOfMemory) throw;
        throw named(": " + platform::MessageWithDetail(e));
    }
}

void KeyedWalk::ReadKey() {
    const FieldValue v = cursor_.GetValue(keyField_);
    std::optional<int64_t> value;
    if (v.IsInteger()) value = v.AsInteger();
    else if (!v.IsNull())
        throw std::runtime_error(texts::KeyNotInteger(where_, read_ + 1, keyField_));
    if (read_ > 0 && Less(value, key_.value))
        throw std::runtime_error(
            texts::NotInKeyOrder(where_, keyField_, RecordKey{value}.ToString(), RecordKey{key_.value}.ToString()));
    // Must run before `key_.value` is replaced, since it compares with the previous key: 5, 5, 7
    // get occurrences 1, 2, 1.
    key_.occurrence = read_ > 0 && value == key_.value ? key_.occurrence + 1 : 1;
    key_.value = value;
    ++read_;
}

void MergeByKey(KeyedWalk& first, KeyedWalk& second, MergeVisitor& visitor) {
    first.Start();
    second.Start();
    auto sameKey = [](const KeyedWalk& walk, const std::optional<int64_t>& value) {
        return !walk.AtEnd() && walk.Key().value == value;
    };
    // Every record of `walk` with the key it stands on, unpaired.
    auto unpairedRun = [&](KeyedWalk& walk, bool inFirst) {
        // A copy, because Advance overwrites the key that Key() refers to.
        const std::optional<int64_t> value = walk.Key().value;
        do {
            visitor.Unpaired(inFirst, walk.Key());
            walk.Advance();
            visitor.Stepped();
        } while (sameKey(walk, value));
    };
    while (!first.AtEnd() || !second.AtEnd()) {
        // The end is tested before the keys: a walk at its end still holds the key of its last
        // record.
        if (second.AtEnd() || (!first.AtEnd() && Less(first.Key().value, second.Key().value))) {
            unpairedRun(first, true);
        } else if (first.AtEnd() || Less(second.Key().value, first.Key().value)) {
            unpairedRun(second, false);
        } else {
            const std::optional<int64_t> value = first.Key().value;
            // Comes before both advances, while the cursors still stand on the records to compare.
            visitor.ComparePair(first.Key());
            first.Advance();
            second.Advance();
            visitor.Stepped();
            if (!sameKey(first, value) && !sameKey(second, value)) {
                visitor.PairStands();
                continue;
            }
            // The first records are already passed, so gathering starts at occurrence 2; one side
            // may add nothing.
            for (; sameKey(first, value); first.Advance(), visitor.Stepped()) visitor.Gather(true, first.Key());
            for (; sameKey(second, value); second.Advance(), visitor.Stepped()) visitor.Gather(false, second.Key());
            visitor.RunsGathered();
        }
    }
}

}  // namespace baselift::verify
