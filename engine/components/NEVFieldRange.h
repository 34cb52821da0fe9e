#pragma once
// The range check of values narrowed into a field's stored form: a value
// the field cannot hold is refused with an error naming the field and the
// value, instead of being cut to the field's width.

#include <cstdint>
#include <string>

// Raises EDatabaseError "Value %d is out of range for field '%s' (%d to %d)"
// when value lies outside [minValue, maxValue].
void NEVCheckFieldRange(const std::string& fieldName, int64_t value, int64_t minValue, int64_t maxValue);
