#pragma once
// The pairing of two runs of records that share a key (games with one
// nomer): each record is kept as captured (its compared values, its BLOBs as
// digests), the runs are sorted by a hash of their content, and records of
// equal content are paired first; what is left is paired in the order each
// side gave it, and the longer run's extra records stay unpaired. Sorting
// keeps a run of n records at n log n, never a walk of every pair.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <optional>
#include <vector>

#include "job/FieldValue.h"
#include "verify/BlobComparison.h"
#include "verify/LongTextComparison.h"
#include "verify/KeyOrderedMerge.h"
#include "verify/ValueRules.h"

namespace baselift::verify {

// One record as a run keeps it: per field rule, the value as read (null for
// a BLOB field) and, for a BLOB field, its digest.
struct CapturedRecord {
    RecordKey key;
    std::vector<FieldValue> values;
    std::vector<BlobDigest> blobs;
    // Memo fields read in pieces or digested (empty, or one per field: a
    // field without one compares by its value).
    std::vector<std::optional<LongTextDigest>> texts;
    std::string rejection;  // a mobile player: why the desktop table would refuse it
};

// A hash of what the value rules compare: records that the rules call equal
// hash alike (texts as normalised, a mobile text cut as the desktop field
// would cut it, a BLOB by its digest).
uint64_t ContentHash(const std::vector<FieldRule>& rules, const CapturedRecord& record);

struct RunPairing {
    std::vector<std::pair<size_t, size_t>> pairs;  // (first, second) indices, equal content first
    std::vector<size_t> onlyFirst, onlySecond;
};

// `equal` says whether two records of the same content hash are equal.
RunPairing PairRuns(const std::vector<FieldRule>& rules, const std::vector<CapturedRecord>& first,
                    const std::vector<CapturedRecord>& second,
                    const std::function<bool(const CapturedRecord&, const CapturedRecord&)>& equal);

}  // namespace baselift::verify
