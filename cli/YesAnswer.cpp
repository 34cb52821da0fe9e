#include "cli/YesAnswer.h"

#include <unicode/uchar.h>

#include <string>

#include "platform/AnsiCodePage.h"

namespace baselift::cli {

bool IsYesAnswer(std::string_view answer) {
    const std::u16string wide = platform::Utf8ToUtf16(answer);
    size_t begin = 0, end = wide.size();
    while (begin < end && u_isspace(wide[begin])) ++begin;
    while (end > begin && u_isspace(wide[end - 1])) --end;
    std::u16string folded;
    // The accepted words have no surrogate pairs, so code units may be folded one by one.
    for (size_t i = begin; i < end; ++i) folded += static_cast<char16_t>(u_tolower(wide[i]));
    return folded == u"y" || folded == u"yes" || folded == u"д" || folded == u"да";
}

}  // namespace baselift::cli
