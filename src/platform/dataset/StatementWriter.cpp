#include "StatementWriter.h"

#include "IdentifierQuoting.h"

#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvane {

StatementWriter::StatementWriter(QString tableName, QList<FieldInfo> fields, SqlDialect dialect)
    : m_table(quoteTableName(tableName, dialect.quote))
    , m_fields(std::move(fields))
    , m_dialect(dialect) {}

QString StatementWriter::column(int index) const {
    const QString &name = m_fields.at(index).name;
    return m_dialect.quote ? quoteIdentifier(name, *m_dialect.quote) : name;
}

bool StatementWriter::canFindRows() const {
    return std::any_of(m_fields.cbegin(), m_fields.cend(), [](const FieldInfo &f) { return f.inWhere; });
}

QList<int> StatementWriter::changedColumns(const QVariantList &original, const QVariantList &edited) const {
    QList<int> columns;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).isSettable() && !sameValue(original.at(i), edited.at(i)))
            columns.append(i);
    }
    return columns;
}

std::optional<BoundStatement> StatementWriter::whereAll(const QVariantList &original) const {
    if (!canFindRows())
        return std::nullopt;
    QStringList terms;
    BoundStatement where;
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldInfo &field = m_fields.at(i);
        if (!field.inWhere)
            continue;
        if (original.at(i).isNull()) {
            terms.append(column(i) + u" is null"_s);
            continue;
        }
        if (field.compareAsText && m_dialect.dbms == QSqlDriver::MySqlServer)
            terms.append(u"cast("_s + column(i) + u" as char) = ?"_s);
        else
            terms.append(column(i) + u" = ?"_s);
        where.values.append(original.at(i));
    }
    where.text = u" where "_s + terms.join(u" and "_s);
    return where;
}

BoundStatement StatementWriter::insertRow(const QVariantList &values) const {
    QStringList columns;
    QStringList markers;
    BoundStatement statement;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields.at(i).isSettable() || values.at(i).isNull())
            continue;
        columns.append(column(i));
        markers.append(u"?"_s);
        statement.values.append(values.at(i));
    }
    if (columns.isEmpty()) {
        // A row of nothing but defaults.
        statement.text = m_dialect.dbms == QSqlDriver::MySqlServer
                             ? u"insert into "_s + m_table + u" () values ()"_s
                             : u"insert into "_s + m_table + u" default values"_s;
        return statement;
    }
    statement.text = u"insert into "_s + m_table + u" ("_s + columns.join(u", "_s) + u") values ("_s +
                     markers.join(u", "_s) + u')';
    return statement;
}

std::optional<BoundStatement> StatementWriter::updateRow(const QVariantList &original,
                                                         const QVariantList &edited) const {
    auto where = whereAll(original);
    if (!where)
        return std::nullopt;
    QStringList assignments;
    BoundStatement statement;
    for (const int i : changedColumns(original, edited)) {
        assignments.append(column(i) + u" = ?"_s);
        statement.values.append(edited.at(i));
    }
    statement.text = u"update "_s + m_table + u" set "_s + assignments.join(u", "_s) + where->text;
    statement.values.append(where->values);
    return statement;
}

std::optional<BoundStatement> StatementWriter::deleteRow(const QVariantList &original) const {
    auto where = whereAll(original);
    if (!where)
        return std::nullopt;
    return BoundStatement{u"delete from "_s + m_table + where->text, where->values};
}

std::optional<BoundStatement> StatementWriter::countRows(const QVariantList &original) const {
    auto where = whereAll(original);
    if (!where)
        return std::nullopt;
    return BoundStatement{u"select count(*) from "_s + m_table + where->text, where->values};
}

} // namespace corvane
