#include "cli/YesAnswer.h"

#include <string>

#include "platform/NameFolding.h"

namespace baselift::cli {

bool IsYesAnswer(std::string_view answer) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const size_t begin = answer.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return false;
    const std::string_view word = answer.substr(begin, answer.find_last_not_of(kSpace) - begin + 1);
    // Case-insensitive by the fixed folding rule, so "ДА" and "Yes" count under any locale.
    for (const std::string_view yes : {"y", "yes", "д", "да"})
        if (platform::SameUtf8Name(word, yes)) return true;
    return false;
}

}  // namespace baselift::cli
