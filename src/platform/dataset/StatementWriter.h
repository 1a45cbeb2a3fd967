#pragma once

#include "FieldInfo.h"
#include "ServerDialect.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace corvane {

// Who reads a table's rows: the Qt driver, or the dialect's own reader
// (ServerDialect::readTableRows()), which may write a column's text itself.
enum class TableReader { Driver, ClientLibrary };

// The statement that reads a whole table: each column under its own name, read
// as the catalogue asks; "select *" when every column is read as it is or
// the catalogue is not known.
QString selectTableStatement(const QStringList &tableParts, const QList<CatalogueColumn> &columns,
                             const ServerDialect &dialect, TableReader reader = TableReader::Driver);
// The same for a table name split at its dots.
QString selectTableStatement(const QString &tableName, const QList<CatalogueColumn> &columns,
                             const ServerDialect &dialect);

// A statement with a placeholder for every value, and the values in order.
// Values are always bound, never written into the text.
struct BoundStatement {
    QString text;
    QVariantList values;
    bool returnsKey = false; // an INSERT whose result holds the new row's key columns
};

// Writes the statements that send one change of a table's row. UPDATE and
// DELETE find their row by the where-all rule: every column fit for it (not a
// BLOB or memo) equals the value it had when read; a NULL then must still be
// NULL. A column marked so is compared by its text (MySQL), by its bytes
// (text of no known character set) or within the millisecond of its value. Read-only and auto-increment
// columns are never set. The dialect writes the pieces that differ between the servers.
class StatementWriter final {
public:
    StatementWriter(const QStringList &tableParts, QList<FieldInfo> fields, const ServerDialect &dialect);
    // The same for a table name split at its dots.
    StatementWriter(const QString &tableName, QList<FieldInfo> fields, const ServerDialect &dialect);

    // Whether the where-all rule has any column to go by.
    bool canFindRows() const;
    // The settable columns whose values differ.
    QList<int> changedColumns(const QVariantList &original, const QVariantList &edited) const;

    // INSERT of the settable columns that hold a value or that the user set
    // (an explicit NULL is sent as NULL, not left to the server's default).
    // With `returnKey` its result holds the key as the server stored it.
    BoundStatement insertRow(const QVariantList &values, const std::vector<bool> &assigned = {},
                             bool returnKey = true) const;
    // The primary key's columns, in table order; empty without a key.
    QList<int> keyColumns() const;
    // A row's values of those columns, in keyColumns() order.
    QVariantList keyValues(const QVariantList &row) const;
    // The table's select (as the data set read it) narrowed to the row with
    // these key values, given in keyColumns() order.
    BoundStatement selectByKey(const QString &selectStatement, const QVariantList &keyValues) const;
    // The same for several rows at once, each given as for selectByKey().
    BoundStatement selectByKeys(const QString &selectStatement, const QList<QVariantList> &keyValues) const;
    // The select of the rows that the row's values find by the server's own
    // comparison, as typed; columns marked in `skip` take no part. Nothing
    // when no column is left to go by.
    std::optional<BoundStatement> selectByValues(const QString &selectStatement, const QVariantList &row,
                                                 const std::vector<bool> &skip) const;
    // Whether the where-all rule takes in the whole primary key, each column
    // compared exactly, so that it can never match more than one row.
    bool findsOneRowAtMost() const;

    // UPDATE of the changed settable columns. Nothing when no column can find
    // the row. Texts compare exactly (letter case and trailing blanks
    // counting), but for the columns marked in `asTyped`: values as typed,
    // which the server may store in its own form ('ab ' in a CHAR as ab, 'red'
    // as Red), so that only the server's own comparison can find them.
    std::optional<BoundStatement> updateRow(const QVariantList &original, const QVariantList &edited,
                                            const std::vector<bool> &asTyped = {}) const;
    std::optional<BoundStatement> deleteRow(const QVariantList &original,
                                            const std::vector<bool> &asTyped = {}) const;
    // How many rows the where-all rule matches.
    // Columns marked in `skip` (values the data set does not know) take no
    // part; nothing when no column is left to go by.
    std::optional<BoundStatement> countRows(const QVariantList &original, const std::vector<bool> &skip = {},
                                            const std::vector<bool> &asTyped = {}) const;
    // Every column marked, for a row of values all as typed.
    std::vector<bool> allColumns() const {
        return std::vector<bool>(static_cast<size_t>(m_fields.size()), true);
    }

private:
    std::optional<BoundStatement> whereAll(const QVariantList &original, const std::vector<bool> &skip,
                                           const std::vector<bool> &asTyped) const;
    QString column(int index) const;
    // The placeholder of a column's value.
    QString marker(int index) const;

    QString m_table; // quoted
    QList<FieldInfo> m_fields;
    const ServerDialect &m_dialect;
};

} // namespace corvane
