#pragma once

#include "ServerKind.h"
#include "StatementWriter.h"

#include <QString>
#include <QVariant>

namespace corvane::bench {

// One value as an SQL literal of the server kind.
QString sqlLiteral(const QVariant &value, ServerKind kind);

// The statement with each placeholder replaced by its bound value's literal,
// for a command-line client, which cannot bind values.
QString withLiterals(const BoundStatement &statement, ServerKind kind);

// What opens a file of statements run as one transaction by the kind's
// command-line client; `commit;` closes it.
QString transactionStart(ServerKind kind);

} // namespace corvane::bench
