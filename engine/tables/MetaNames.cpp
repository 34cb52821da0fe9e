/*
 * Passes both name operations straight to the platform's ANSI name folding functions.
 */
#include "engine/tables/MetaNames.h"

#include "platform/NameFolding.h"

std::u16string NEVNameKey(std::string_view ansiName) { return platform::FoldAnsiName(ansiName); }

bool NEVSameName(std::string_view a, std::string_view b) { return platform::SameAnsiName(a, b); }
