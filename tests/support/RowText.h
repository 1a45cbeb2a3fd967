#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvane {
class ClientDataSet;
struct FieldInfo;
} // namespace corvane

namespace corvane::test {

// Rows written as the tests compare them: cells joined by '|', NULL as "∅",
// so NULL and an empty text stay apart.
QString cellText(const QVariant &value);
QString rowText(const QVariantList &row);
QStringList rowsText(const QList<QVariantList> &rows);

// The rows as the data set holds them, pending changes included.
QStringList dataSetRows(const ClientDataSet &dataSet);

// Every member of a field that reading, showing, editing or finding a row
// uses, on one line, so that two reads' descriptions compare whole.
QString fieldText(const FieldInfo &field);
QStringList fieldsText(const QList<FieldInfo> &fields);
// A value with its type, NULL marked, bytes in hexadecimal.
QString typedText(const QVariant &value);

} // namespace corvane::test
