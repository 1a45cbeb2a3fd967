#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvane {
class ClientDataSet;
}

namespace corvane::test {

// Rows written as the tests compare them: cells joined by '|', NULL as "∅",
// so NULL and an empty text stay apart.
QString cellText(const QVariant &value);
QString rowText(const QVariantList &row);
QStringList rowsText(const QList<QVariantList> &rows);

// The rows as the data set holds them, pending changes included.
QStringList dataSetRows(const ClientDataSet &dataSet);

} // namespace corvane::test
