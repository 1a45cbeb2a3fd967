#pragma once

#include "DriverSettings.h"
#include "ServerKind.h"

#include <QString>
#include <optional>

namespace corvane::bench {

// The server a command line names: "mysql" or "firebird".
std::optional<ServerKind> kindFromArgument(const QString &text);

// The test user on the test database of a server kind, from the
// CORVANE_TEST_* variables that scripts/test-servers.sh exports, built the
// way the tests build them. Throws CorvaneError when a variable is missing.
DriverSettings benchSettings(ServerKind kind);

} // namespace corvane::bench
