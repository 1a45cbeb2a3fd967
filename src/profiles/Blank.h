#pragma once

#include <QString>

namespace corvane {

// True when the text is empty after removing its leading and trailing
// characters whose code is 32 or less (spaces and control characters). A
// full-width space (U+3000) is not blank.
bool IsBlank(const QString &text);

} // namespace corvane
