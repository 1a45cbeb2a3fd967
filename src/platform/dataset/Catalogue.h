#pragma once

#include "FieldInfo.h"

namespace corvane {

// Applies the catalogue's facts to a field described from a select that read
// the column as the catalogue asked.
void applyCatalogue(FieldInfo &field, const ColumnCatalogue &catalogue);

} // namespace corvane
