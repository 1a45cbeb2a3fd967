#pragma once

// Internal to the data layer.

#include <QString>
#include <QVariantList>
#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace corvane {

// Binds the values to the prepared query's markers in order and runs it;
// false when it does not run (the query's lastError() says why). A query
// prepared once may be run so again and again.
bool execPrepared(QSqlQuery &query, const QVariantList &values);

// Prepares the statement first; false also when it cannot be prepared.
bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values);

// Runs a statement that yields one number, a count; nothing when it does not
// run (the server's error, if it gave one, goes to `failure`).
std::optional<qlonglong> countOf(const QSqlDatabase &database, const QString &statement,
                                 const QVariantList &values, QSqlError *failure = nullptr);

} // namespace corvane
