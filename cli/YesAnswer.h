#pragma once
#include <string_view>

namespace baselift::cli {

// True for an answer that means yes: y, yes, д or да in any case, with
// surrounding blanks ignored. Anything else, an empty line included, is no.
bool IsYesAnswer(std::string_view answer);

}  // namespace baselift::cli
