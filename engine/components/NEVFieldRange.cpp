/*
 * Rejects a value outside a field's inclusive bounds: with a range of 0 to 255, 255 returns
 * quietly and 256 throws with kind OutOfRange.
 */
#include "engine/components/NEVFieldRange.h"

#include "engine/components/NEVEngineError.h"

void NEVCheckFieldRange(const std::string& fieldName, int64_t value, int64_t minValue, int64_t maxValue) {
    if (value >= minValue && value <= maxValue) return;
    throw EDatabaseError("Value " + std::to_string(value) + " is out of range for field '" + fieldName +
                             "' (" + std::to_string(minValue) + " to " + std::to_string(maxValue) + ")",
                         platform::ErrorKind::OutOfRange);
}
