#pragma once

#include "FieldInfo.h"

#include <QChar>
#include <QList>
#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <optional>

namespace corvane {

// What the statements are written for.
struct SqlDialect {
    std::optional<QChar> quote; // the driver's identifier quote; none: names go in as they are
    QSqlDriver::DbmsType dbms = QSqlDriver::UnknownDbms;
};

// The statement that reads a whole table: each column under its own name, read
// as the catalogue asks; "select *" when every column is read as it is or
// the catalogue is not known.
QString selectTableStatement(const QString &tableName, const QList<CatalogueColumn> &columns,
                             const SqlDialect &dialect);

// A statement with a placeholder for every value, and the values in order.
// Values are always bound, never written into the text.
struct BoundStatement {
    QString text;
    QVariantList values;
};

// Writes the statements that send one change of a table's row. UPDATE and
// DELETE find their row by the where-all rule: every column fit for it (not a
// BLOB or memo) equals the value it had when read; a NULL then must still be
// NULL. A column marked so is compared by its text (MySQL) or within the
// millisecond of its value. Read-only and auto-increment columns are never
// set. Values marked to be bound as text go in as text for the server to
// convert (Firebird).
class StatementWriter final {
public:
    StatementWriter(QString tableName, QList<FieldInfo> fields, SqlDialect dialect);

    // Whether the where-all rule has any column to go by.
    bool canFindRows() const;
    // The settable columns whose values differ.
    QList<int> changedColumns(const QVariantList &original, const QVariantList &edited) const;

    // INSERT of the settable columns that hold a value.
    BoundStatement insertRow(const QVariantList &values) const;
    // UPDATE of the changed settable columns. Nothing when no column can find
    // the row.
    std::optional<BoundStatement> updateRow(const QVariantList &original, const QVariantList &edited) const;
    std::optional<BoundStatement> deleteRow(const QVariantList &original) const;
    // How many rows the where-all rule matches.
    std::optional<BoundStatement> countRows(const QVariantList &original) const;

private:
    std::optional<BoundStatement> whereAll(const QVariantList &original) const;
    QString column(int index) const;
    // The placeholder of a column's value.
    QString marker(int index) const;

    QString m_table; // quoted
    QList<FieldInfo> m_fields;
    SqlDialect m_dialect;
};

} // namespace corvane
