#pragma once
// Names of sessions, databases, tables, fields and indexes compare
// case-insensitively over their ASCII letters.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

inline bool NEVSameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}
