/*
 * Layers parameterised execution: countOf() opens a forward-only query and goes through
 * execBound(), which prepares and leaves binding and running to execPrepared().
 */
#include "BoundQuery.h"

#include <QSqlError>
#include <QSqlQuery>

namespace corvane {

bool execPrepared(QSqlQuery &query, const QVariantList &values) {
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values.at(i));
    return query.exec();
}

bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values) {
    // A failed prepare stops here, so lastError() still holds its reason.
    return query.prepare(statement) && execPrepared(query, values);
}

std::optional<qlonglong> countOf(const QSqlDatabase &database, const QString &statement,
                                 const QVariantList &values, QSqlError *failure) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!execBound(query, statement, values) || !query.next()) {
        // `failure` keeps its old content when the statement ran but gave no row.
        if (failure && query.lastError().isValid())
            *failure = query.lastError();
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

} // namespace corvane
