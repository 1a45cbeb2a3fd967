#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

class QSqlDriver;

namespace corvane {

// Identifier quoting of our own: QSqlDriver::escapeIdentifier does not double
// a quote inside a name on every driver, so a name could end the identifier
// and change the statement. Here the quote character is always doubled.

// The driver's identifier quote character (` for MySQL, " for Firebird), or
// nothing when the driver does not quote identifiers.
std::optional<QChar> identifierQuote(const QSqlDriver *driver);

// The name enclosed in the quote character, each quote inside doubled.
QString quoteIdentifier(const QString &name, QChar quote);

// A table name split at its dots into at most three parts (catalog, schema,
// table); dots after the second stay in the table part. Empty parts are kept.
QStringList splitTableName(const QString &name);

// Each part of a qualified name quoted and joined with dots; without a quote
// character the parts are joined as they are.
QString quoteNameParts(const QStringList &parts, std::optional<QChar> quote);

// The table name split at its dots (see splitTableName), each part quoted.
QString quoteTableName(const QString &name, std::optional<QChar> quote);

// The statement that reads a whole table: " select * from " and the quoted name.
QString selectAllStatement(const QString &tableName, std::optional<QChar> quote);
QString selectAllStatement(const QStringList &tableParts, std::optional<QChar> quote);

} // namespace corvane
