// The full default case folding of a name, from ICU (U_FOLD_CASE_DEFAULT).

#include "platform/NameFolding.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdint>

namespace platform {

std::u16string FoldName(std::u16string_view name) {
    if (name.empty()) return {};
    // Folding can lengthen a text (sharp s folds to "ss"); ICU reports the
    // size it needs and a second call fills it.
    std::u16string folded(name.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
                                   reinterpret_cast<const UChar*>(name.data()), int32_t(name.size()),
                                   U_FOLD_CASE_DEFAULT, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        folded.assign(size_t(length), u'\0');
        status = U_ZERO_ERROR;
        length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
                               reinterpret_cast<const UChar*>(name.data()), int32_t(name.size()),
                               U_FOLD_CASE_DEFAULT, &status);
    }
    if (U_FAILURE(status)) return std::u16string(name);  // no folding available: compare as stored
    folded.resize(size_t(length));
    return folded;
}

}  // namespace platform
