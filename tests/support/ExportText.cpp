/*
 * Drives a SourceWalk over the column indexes into a CsvWriter, which is finished only after a
 * completed walk and before its bytes are read as text.
 */
#include "ExportText.h"

#include "ClientDataSet.h"
#include "CsvWriter.h"
#include "SourceWalk.h"

using namespace Qt::StringLiterals;

namespace corvane::test {

QString csvText(ClientDataSet &dataSet) {
    QList<int> columns;
    for (int column = 0; column < dataSet.columnCount(); ++column)
        columns.append(column);
    SourceWalk walk(dataSet, columns);
    CsvWriter writer;
    const WalkResult result = walk.run(writer);
    if (result.outcome != WalkOutcome::Completed)
        return u"the walk failed: "_s + result.reason;
    writer.finish();
    return QString::fromUtf8(writer.utf8());
}

} // namespace corvane::test
