#pragma once

#include "ClientDataSet.h"

#include <QString>
#include <optional>

namespace corvane::bench {

// Writes every row of the open data set to a workbook file the way the
// workbook export command does, and returns the milliseconds it took;
// nothing when the export failed.
std::optional<double> timeWorkbookExport(ClientDataSet &dataSet, const QString &path);

} // namespace corvane::bench
