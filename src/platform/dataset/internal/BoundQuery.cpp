#include "BoundQuery.h"

#include <QSqlQuery>

namespace corvane {

bool execPrepared(QSqlQuery &query, const QVariantList &values) {
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values.at(i));
    return query.exec();
}

bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values) {
    return query.prepare(statement) && execPrepared(query, values);
}

} // namespace corvane
