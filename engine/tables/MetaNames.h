#pragma once
// Names of tables, fields, indexes and constraints: short strings in the
// ANSI code page, equal when their full Unicode case foldings are equal
// (platform/NameFolding.h: fixed rules, independent of the process locale,
// so Cyrillic names compare as well as Latin ones). This is the engine's
// only "same name" rule; every lookup by name goes through it.

#include <string>
#include <string_view>

// The comparison key of a name, as UTF-16 (its case folding).
std::u16string NEVNameKey(std::string_view ansiName);
// True when the two names are the same name.
bool NEVSameName(std::string_view a, std::string_view b);
