/*
 * Builds the SQL text for reading a table and for inserting, updating, deleting, counting and
 * finding its rows again, paired with the values to bind. Rows come in as lists with one value per
 * field, in the order of m_fields, and column indexes refer to that order. whereAll() is the
 * shared core: update, delete, count and the select by values wrap the condition it returns and
 * give nothing when it has none. Placeholders are matched by position, so values are appended in
 * the order their markers appear in the text. Nothing is executed here.
 */
#include "StatementWriter.h"

#include "IdentifierQuoting.h"
#include "ValueConversion.h"

#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvane {

QString selectTableStatement(const QString &tableName, const QList<CatalogueColumn> &columns,
                             const ServerDialect &dialect) {
    return selectTableStatement(splitTableName(tableName), columns, dialect);
}

QString selectTableStatement(const QStringList &tableName, const QList<CatalogueColumn> &columns,
                             const ServerDialect &dialect, TableReader reader) {
    // An empty column list passes this test too, which is how a table with an unknown catalogue
    // ends up with the plain "select *".
    const bool asIs = std::all_of(columns.cbegin(), columns.cend(),
                                  [](const CatalogueColumn &c) { return c.facts.readAs == ReadAs::Value; });
    if (asIs)
        return selectAllStatement(tableName, dialect.identifierQuote());
    QStringList list;
    for (const CatalogueColumn &column : columns) {
        const QString name = dialect.quoteName(column.name);
        switch (column.facts.readAs) {
        case ReadAs::Value:
            list.append(name);
            break;
        case ReadAs::Text:
            // Only this case depends on the reader; the other conversions are the same for the
            // driver and the client library.
            list.append(reader == TableReader::ClientLibrary ? dialect.readAsTextNatively(name)
                                                             : dialect.readAsText(name));
            break;
        case ReadAs::Bytes:
        case ReadAs::Blob:
            list.append(dialect.readAsBytes(name));
            break;
        case ReadAs::Unsigned:
            list.append(dialect.readAsUnsigned(name));
            break;
        case ReadAs::Double:
            list.append(dialect.readAsDouble(name));
            break;
        }
    }
    return u"select "_s + list.join(u", "_s) + u" from "_s + dialect.quoteTableName(tableName);
}

StatementWriter::StatementWriter(const QString &tableName, QList<FieldInfo> fields,
                                 const ServerDialect &dialect)
    : StatementWriter(splitTableName(tableName), std::move(fields), dialect) {}

// The table name is quoted once here and reused as is. The dialect is kept by reference, so it
// must outlive the writer.
StatementWriter::StatementWriter(const QStringList &tableParts, QList<FieldInfo> fields,
                                 const ServerDialect &dialect)
    : m_table(dialect.quoteTableName(tableParts))
    , m_fields(std::move(fields))
    , m_dialect(dialect) {}

QString StatementWriter::column(int index) const {
    return m_dialect.quoteName(m_fields.at(index).name);
}

// One marker stands for one bound value: whoever writes a marker into a statement must append
// exactly one value at the same point, or the later values shift onto the wrong columns.
QString StatementWriter::marker(int index) const {
    return m_dialect.valueMarker(m_fields.at(index));
}

bool StatementWriter::canFindRows() const {
    return std::any_of(m_fields.cbegin(), m_fields.cend(), [](const FieldInfo &f) { return f.inWhere; });
}

// Both lists need a value for every field. Two NULLs count as the same, while NULL against a value
// is a change; a difference in a column that cannot be set is ignored.
QList<int> StatementWriter::changedColumns(const QVariantList &original, const QVariantList &edited) const {
    QList<int> columns;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).isSettable() && !sameValue(original.at(i), edited.at(i)))
            columns.append(i);
    }
    return columns;
}

// Joins one or more terms per usable column with "and". For a = 5 and b NULL it gives " where a =
// ? and b is null" with the single value 5. The leading blank lets callers append the text
// directly to their statement.
std::optional<BoundStatement> StatementWriter::whereAll(const QVariantList &original,
                                                        const std::vector<bool> &skip,
                                                        const std::vector<bool> &asTyped) const {
    // A list shorter than the fields leaves the remaining columns unmarked, so callers can pass {}
    // to mark none.
    const auto marked = [](const std::vector<bool> &columns, int i) {
        return static_cast<size_t>(i) < columns.size() && columns[static_cast<size_t>(i)];
    };
    QStringList terms;
    BoundStatement where;
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldInfo &field = m_fields.at(i);
        if (!field.inWhere || marked(skip, i))
            continue;
        // In SQL "= NULL" is never true, so a NULL needs its own test. It has no placeholder and
        // must add no value.
        if (original.at(i).isNull()) {
            terms.append(column(i) + u" is null"_s);
            continue;
        }
        const QVariant &value = original.at(i);
        if (field.matchWithinMillisecond &&
            (value.metaType().id() == QMetaType::QDateTime || value.metaType().id() == QMetaType::QTime)) {
            // The value read is the start of its millisecond (the driver cuts
            // the rest off); the count before a change guards against a second
            // row in the same millisecond.
            const bool isTime = value.metaType().id() == QMetaType::QTime;
            // The range is half open: a time read as 10:00:00.123 matches from .123 up to, but not
            // including, .124.
            const QVariant end =
                isTime ? QVariant(value.toTime().addMSecs(1)) : QVariant(value.toDateTime().addMSecs(1));
            terms.append(column(i) + u" >= ?"_s);
            where.values.append(value);
            // QTime wraps at midnight: 23:59:59.999 plus 1 ms is 00:00:00.000, and "< 00:00:00"
            // would match no row. The lower bound alone is enough there. A QDateTime moves on to
            // the next day and always gets its upper bound.
            if (!isTime || end.toTime() > value.toTime()) { // the day's last millisecond has no end
                terms.append(column(i) + u" < ?"_s);
                where.values.append(end);
            }
            continue;
        }
        // Bound as the column's values are: one the driver would cut (a time
        // past the millisecond) goes as text for the server to convert.
        if (field.compareAsText)
            terms.append(m_dialect.comparedAsText(column(i)) + u" = "_s + marker(i));
        else
            terms.append(column(i) + u" = "_s + marker(i));
        where.values.append(value);
        // Another user's change of only letter case or trailing blanks is
        // still a change: the row read is no longer there.
        if (!marked(asTyped, i) && (field.kind == FieldKind::Text || field.kind == FieldKind::Memo) &&
            value.metaType().id() == QMetaType::QString) {
            // Added to the plain equality, not put in its place. The extra term has a marker of
            // its own, so the same value is bound a second time.
            const QString exact = m_dialect.exactTextComparison(field, column(i), marker(i));
            if (!exact.isEmpty()) {
                terms.append(exact);
                where.values.append(value);
            }
        }
    }
    // Without this an UPDATE or DELETE would go out with no condition and hit the whole table.
    if (terms.isEmpty())
        return std::nullopt;
    where.text = u" where "_s + terms.join(u" and "_s);
    return where;
}

BoundStatement StatementWriter::insertRow(const QVariantList &values, const std::vector<bool> &assigned,
                                          bool returnKey) const {
    QStringList columns;
    QStringList markers;
    BoundStatement statement;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Tells a NULL the user set from a column never touched: the first is written, the second
        // is left out so that the server's default applies. A list shorter than the fields counts
        // as untouched.
        const bool set = static_cast<size_t>(i) < assigned.size() && assigned[static_cast<size_t>(i)];
        if (!m_fields.at(i).isSettable() || (values.at(i).isNull() && !set))
            continue;
        columns.append(column(i));
        markers.append(marker(i));
        statement.values.append(values.at(i));
    }
    if (columns.isEmpty()) {
        // A row of nothing but defaults.
        statement.text = m_dialect.insertDefaultsStatement(m_table);
    } else {
        statement.text = u"insert into "_s + m_table + u" ("_s + columns.join(u", "_s) + u") values ("_s +
                         markers.join(u", "_s) + u')';
    }
    QStringList keys;
    for (const int i : keyColumns())
        keys.append(column(i));
    // The dialect may answer with an empty clause; returnsKey then stays false, so the caller
    // knows not to look for a key in the result.
    const QString returning = returnKey ? m_dialect.returningClause(keys) : QString();
    statement.text += returning;
    statement.returnsKey = !returning.isEmpty();
    return statement;
}

QList<int> StatementWriter::keyColumns() const {
    QList<int> columns;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).isKey)
            columns.append(i);
    }
    return columns;
}

QVariantList StatementWriter::keyValues(const QVariantList &row) const {
    QVariantList values;
    for (const int column : keyColumns())
        values.append(row.at(column));
    return values;
}

// Needs a table with a key and a select without a condition of its own, since the "where" is
// simply appended. The values are bound as given, without a check of their number.
BoundStatement StatementWriter::selectByKey(const QString &selectStatement,
                                            const QVariantList &keyValues) const {
    QStringList terms;
    const QList<int> keys = keyColumns();
    for (const int i : keys)
        terms.append(column(i) + u" = "_s + marker(i));
    return {selectStatement + u" where "_s + terms.join(u" and "_s), keyValues};
}

// With key columns a and b and two rows the condition is "(a = ? and b = ?) or (a = ? and b = ?)",
// with four values bound row by row. Needs a key and at least one row.
BoundStatement StatementWriter::selectByKeys(const QString &selectStatement,
                                             const QList<QVariantList> &keyValues) const {
    const QList<int> keys = keyColumns();
    BoundStatement statement;
    QStringList rows;
    for (const QVariantList &row : keyValues) {
        QStringList terms;
        for (const int i : keys)
            terms.append(column(i) + u" = "_s + marker(i));
        rows.append(keys.size() == 1 ? terms.constFirst() : u'(' + terms.join(u" and "_s) + u')');
        statement.values.append(row);
    }
    statement.text = selectStatement + u" where "_s + rows.join(u" or "_s);
    return statement;
}

std::optional<BoundStatement> StatementWriter::selectByValues(const QString &selectStatement,
                                                              const QVariantList &row,
                                                              const std::vector<bool> &skip) const {
    // Marking every column as typed leaves out the exact text terms, so only the server's own
    // comparison decides.
    auto where = whereAll(row, skip, allColumns());
    if (!where)
        return std::nullopt;
    return BoundStatement{selectStatement + where->text, where->values};
}

// Text comparison and the millisecond range can each match several different key values, so a key
// column using either does not count. A new, looser comparison in whereAll() has to be excluded
// here as well.
bool StatementWriter::findsOneRowAtMost() const {
    const QList<int> keys = keyColumns();
    return !keys.isEmpty() && std::all_of(keys.cbegin(), keys.cend(), [this](int i) {
        const FieldInfo &field = m_fields.at(i);
        return field.inWhere && !field.compareAsText && !field.matchWithinMillisecond;
    });
}

// The condition comes from the original values, the assignments from the edited ones. At least one
// settable column must have changed, or the "set" list is empty; changedColumns() tells
// beforehand.
std::optional<BoundStatement> StatementWriter::updateRow(const QVariantList &original,
                                                         const QVariantList &edited,
                                                         const std::vector<bool> &asTyped) const {
    auto where = whereAll(original, {}, asTyped);
    if (!where)
        return std::nullopt;
    QStringList assignments;
    BoundStatement statement;
    for (const int i : changedColumns(original, edited)) {
        assignments.append(column(i) + u" = "_s + marker(i));
        statement.values.append(edited.at(i));
    }
    statement.text = u"update "_s + m_table + u" set "_s + assignments.join(u", "_s) + where->text;
    // The "set" markers precede the "where" markers in the text, so these values must be appended
    // last.
    statement.values.append(where->values);
    return statement;
}

std::optional<BoundStatement> StatementWriter::deleteRow(const QVariantList &original,
                                                         const std::vector<bool> &asTyped) const {
    auto where = whereAll(original, {}, asTyped);
    if (!where)
        return std::nullopt;
    return BoundStatement{u"delete from "_s + m_table + where->text, where->values};
}

// Run with the same original and asTyped, and nothing skipped, this counts exactly the rows that
// updateRow() or deleteRow() would touch, as all three share whereAll().
std::optional<BoundStatement> StatementWriter::countRows(const QVariantList &original,
                                                         const std::vector<bool> &skip,
                                                         const std::vector<bool> &asTyped) const {
    auto where = whereAll(original, skip, asTyped);
    if (!where)
        return std::nullopt;
    return BoundStatement{u"select count(*) from "_s + m_table + where->text, where->values};
}

} // namespace corvane
