/*
 * Turns values, rows and field descriptions into plain text, so that a failed comparison shows
 * readable differences. Cells build into rows and rows into lists, whether they come from a query
 * result or straight from a data set. Typed text is separate from cell text: it also tells apart
 * values that print alike but differ in type.
 */
#include "RowText.h"

#include "ClientDataSet.h"
#include "FieldInfo.h"

using namespace Qt::StringLiterals;

namespace corvane::test {

QString cellText(const QVariant &value) {
    return value.isNull() ? u"∅"_s : value.toString();
}

QString rowText(const QVariantList &row) {
    QStringList cells;
    for (const QVariant &value : row)
        cells.append(cellText(value));
    // A row of 1, NULL and an empty text reads "1|∅|".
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

// Enums are written as their integer values and flags as one run of digits, told apart by position
// alone: a change in the third digit means isAutoIncrement. A new flag belongs at a fixed place in
// that run.
QString fieldText(const FieldInfo &field) {
    const auto flag = [](bool on) { return on ? u'1' : u'0'; };
    return u"%1 kind=%2 type=%3 driverType=%4 length=%5 precision=%6 scale=%7 declaredPrecision=%8"
           u" maxLength=%9 onRead=%10 flags="_s.arg(field.name)
               .arg(int(field.kind))
               .arg(QString::fromLatin1(field.type.name()))
               .arg(field.driverType)
               .arg(field.length)
               .arg(field.precision)
               .arg(field.scale)
               .arg(field.declaredPrecision)
               .arg(field.maxLength)
               .arg(int(field.onRead)) +
           flag(field.isBlob) + flag(field.isReadOnly) + flag(field.isAutoIncrement) +
           flag(field.takesTypedValue) + flag(field.isKey) + flag(field.changesOnUpdate) +
           flag(field.inWhere) + flag(field.compareAsText) + flag(field.bindAsText) +
           flag(field.bindAsBytes) + flag(field.legacyText) + flag(field.writesCp932) +
           flag(field.localeTimeText) + flag(field.matchWithinMillisecond) + flag(field.isSettable());
}

QStringList fieldsText(const QList<FieldInfo> &fields) {
    QStringList lines;
    for (const FieldInfo &field : fields)
        lines.append(fieldText(field));
    return lines;
}

QString typedText(const QVariant &value) {
    const QString type = QString::fromLatin1(value.metaType().name());
    // The type stays in front, so a NULL int gives "int:NULL" and a NULL text "QString:NULL"; an
    // invalid variant has no type name and gives ":NULL".
    if (value.isNull())
        return type + u":NULL"_s;
    // toString would decode the bytes as UTF-8 and lose invalid ones; bytes 01 and FF give
    // "QByteArray:0x01ff".
    if (value.metaType().id() == QMetaType::QByteArray)
        return type + u":0x"_s + QString::fromLatin1(value.toByteArray().toHex());
    return type + u':' + value.toString();
}

} // namespace corvane::test
