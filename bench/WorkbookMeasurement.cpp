#include "WorkbookMeasurement.h"

namespace corvane::bench {

// The workbook writer is being written elsewhere. Once it is here, this
// becomes what measureCsv() does with the workbook writer in place of
// CsvWriter: start a QElapsedTimer, run a SourceWalk over allColumns(dataSet)
// into the writer, WriteWholeFile(path, ...) and return millisecondsSince().
// bench/run then fills the measured column on its own.
std::optional<double> timeWorkbookExport(ClientDataSet &, const QString &) {
    return std::nullopt;
}

} // namespace corvane::bench
