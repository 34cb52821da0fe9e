#pragma once
// Names of tables, fields, indexes and constraints: short strings in the
// ANSI code page, compared case-insensitively after upper-casing both sides
// with the locale's upper-case mapping (full Unicode case mapping of the
// characters the bytes stand for, so Cyrillic names compare as well as
// Latin ones).

#include <string>
#include <string_view>

// The name upper-cased, as UTF-16 (the comparison key of a name).
std::u16string NEVUpperName(std::string_view ansiName);
// True when the two names are equal once both are upper-cased.
bool NEVSameName(std::string_view a, std::string_view b);
