#include "RowText.h"

#include "ClientDataSet.h"

using namespace Qt::StringLiterals;

namespace corvane::test {

QString cellText(const QVariant &value) {
    return value.isNull() ? u"∅"_s : value.toString();
}

QString rowText(const QVariantList &row) {
    QStringList cells;
    for (const QVariant &value : row)
        cells.append(cellText(value));
    return cells.join(u'|');
}

QStringList rowsText(const QList<QVariantList> &rows) {
    QStringList lines;
    for (const QVariantList &row : rows)
        lines.append(rowText(row));
    return lines;
}

QStringList dataSetRows(const ClientDataSet &dataSet) {
    QStringList lines;
    for (int row = 0; row < dataSet.rowCount(); ++row) {
        QVariantList values;
        for (int column = 0; column < dataSet.columnCount(); ++column)
            values.append(dataSet.value(row, column));
        lines.append(rowText(values));
    }
    return lines;
}

} // namespace corvane::test
