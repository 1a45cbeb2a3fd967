#include "WorkbookMeasurement.h"

#include "SourceWalk.h"
#include "XlsWriter.h"

#include <QElapsedTimer>

namespace corvane::bench {

// What the window's workbook export does after its dialog: the walk over
// every column into the report library, then the workbook written whole.
std::optional<double> timeWorkbookExport(ClientDataSet &dataSet, const QString &path) {
    QElapsedTimer timer;
    timer.start();
    QList<int> columns;
    for (int column = 0; column < dataSet.columnCount(); ++column)
        columns.append(column);
    SourceWalk walk(dataSet, columns);
    XlsWriter writer(QStringLiteral(CORVANE_TEMPLATE_FILE), path);
    if (walk.run(writer).outcome != WalkOutcome::Completed || !writer.finish()) {
        qWarning("workbook export failed: %s", qPrintable(writer.failure()));
        return std::nullopt;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace corvane::bench
