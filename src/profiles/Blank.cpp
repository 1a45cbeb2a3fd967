/*
 * Tests a text code unit by code unit; an empty text counts as blank.
 */
#include "Blank.h"

#include <algorithm>

namespace corvane {

bool IsBlank(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 32; });
}

} // namespace corvane
