#include "verify/RecordPairing.h"

#include <algorithm>
#include <numeric>
#include <string_view>


namespace baselift::verify {
namespace {

uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t HashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// The value as the desktop field holds it, hashed with its kind: a desktop
// value and the mobile value it equals or was changed from by the
// conversion hash alike (what the field stores of a stored text is itself).
uint64_t ValueHash(const FieldRule& rule, const FieldValue& raw) {
    const FieldValue value = StoredOnDesktopSide(rule, raw);
    if (value.IsNull()) return 1;
    if (value.IsInteger()) return Mix(2, uint64_t(value.AsInteger()));
    if (value.IsText()) {
        const std::u16string& text = value.AsText();
        return Mix(3, HashOf({reinterpret_cast<const char*>(text.data()), text.size() * 2}));
    }
    const Bytes& bytes = value.AsBlob();
    return Mix(4, HashOf({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
}

}  // namespace

uint64_t ContentHash(const std::vector<FieldRule>& rules, const CapturedRecord& record) {
    uint64_t h = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].kind == ValueKind::Blob) {
            const BlobDigest& d = record.blobs[i];
            h = Mix(h, d.size == 0 ? 1 : Mix(uint64_t(d.size), d.hash));
        } else if (i < record.texts.size() && record.texts[i]) {
            // The text as the desktop field stores it (itself on the desktop side).
            const LongTextDigest& t = *record.texts[i];
            h = Mix(h, t.null ? 1 : Mix(2, t.stored));
        } else {
            h = Mix(h, ValueHash(rules[i], record.values[i]));
        }
    }
    return h;
}

RunPairing PairRuns(const std::vector<FieldRule>& rules, const std::vector<CapturedRecord>& first,
                    const std::vector<CapturedRecord>& second,
                    const std::function<bool(const CapturedRecord&, const CapturedRecord&)>& equal) {
    struct Entry {
        uint64_t hash;
        size_t index;
        bool operator<(const Entry& o) const { return hash != o.hash ? hash < o.hash : index < o.index; }
    };
    auto sorted = [&](const std::vector<CapturedRecord>& run) {
        std::vector<Entry> entries;
        entries.reserve(run.size());
        for (size_t i = 0; i < run.size(); ++i) entries.push_back({ContentHash(rules, run[i]), i});
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<Entry> a = sorted(first), b = sorted(second);
    std::vector<bool> pairedA(first.size()), pairedB(second.size());
    RunPairing result;
    // Equal hashes in step; within one hash the records are tried in their
    // order, each against the first unpaired one of the other side that is
    // equal (a hash shared by records that differ is all but unknown).
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i].hash < b[j].hash) {
            ++i;
        } else if (b[j].hash < a[i].hash) {
            ++j;
        } else {
            const uint64_t h = a[i].hash;
            size_t iEnd = i, jEnd = j;
            while (iEnd < a.size() && a[iEnd].hash == h) ++iEnd;
            while (jEnd < b.size() && b[jEnd].hash == h) ++jEnd;
            // `free` skips the paired prefix, so that a run of identical
            // records pairs in one pass.
            size_t free = j;
            for (size_t x = i; x < iEnd; ++x) {
                for (size_t y = free; y < jEnd; ++y)
                    if (!pairedB[b[y].index] && equal(first[a[x].index], second[b[y].index])) {
                        pairedA[a[x].index] = pairedB[b[y].index] = true;
                        result.pairs.emplace_back(a[x].index, b[y].index);
                        break;
                    }
                while (free < jEnd && pairedB[b[free].index]) ++free;
            }
            i = iEnd, j = jEnd;
        }
    }
    std::sort(result.pairs.begin(), result.pairs.end());
    // The rest in the order each side gave it.
    std::vector<size_t> restA, restB;
    for (size_t i = 0; i < first.size(); ++i)
        if (!pairedA[i]) restA.push_back(i);
    for (size_t j = 0; j < second.size(); ++j)
        if (!pairedB[j]) restB.push_back(j);
    const size_t n = std::min(restA.size(), restB.size());
    for (size_t k = 0; k < n; ++k) result.pairs.emplace_back(restA[k], restB[k]);
    result.onlyFirst.assign(restA.begin() + ptrdiff_t(n), restA.end());
    result.onlySecond.assign(restB.begin() + ptrdiff_t(n), restB.end());
    return result;
}

}  // namespace baselift::verify
