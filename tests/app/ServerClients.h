#pragma once

#include "TestServers.h"

#include <QStringList>

namespace corvane::test {

// Runs a query through the server's own command-line client (mariadb or
// isql-fb) as the administrator, independent of Qt's drivers, and returns the
// output lines trimmed, without empty ones.
QStringList clientQuery(const ServerEnvironment &env, const QString &database, const QString &statement);

} // namespace corvane::test
