#pragma once

#include "ServerKind.h"

#include <QMetaType>
#include <QString>
#include <optional>

namespace corvane::test {

// Where one test server is, as scripts/test-servers.sh exports it.
inline constexpr ServerKind MySqlKind = ServerKind::MySQL;
inline constexpr ServerKind FirebirdKind = ServerKind::FireBird;

struct ServerEnvironment {
    ServerKind kind = ServerKind::MySQL;
    QString host; // 127.0.0.1
    int port = 0;
    QString user;
    QString password;
    QString database; // a database name (MySQL) or the path of a database file (Firebird)
    QString adminUser;
    QString adminPassword;
};

// The server of a kind, or nothing when its variables are not set.
std::optional<ServerEnvironment> serverEnvironment(ServerKind kind);

// True when the tests run under CI, where a missing server is a failure, not a skip.
bool runningUnderCi();

// The data rows "MySQL" and "FireBird" of a column "kind", for tests run once per server.
void addKindRows();

} // namespace corvane::test

Q_DECLARE_METATYPE(corvane::ServerKind)

// Fetches the server of a kind into `var`; skips the test when its variables are
// missing (fails instead under CI, where every server test must run).
#define CORVANE_REQUIRE_SERVER(var, kind)                                                                    \
    const auto var##Optional = ::corvane::test::serverEnvironment(kind);                                     \
    if (!var##Optional) {                                                                                    \
        if (::corvane::test::runningUnderCi())                                                               \
            QFAIL(                                                                                           \
                qPrintable(QStringLiteral("test server for %1 not configured (run scripts/test-servers.sh)") \
                               .arg(::corvane::serverKindText(kind))));                                      \
        QSKIP(qPrintable(QStringLiteral("test server for %1 not configured: "                                \
                                        "eval \"$(scripts/test-servers.sh start)\" first")                   \
                             .arg(::corvane::serverKindText(kind))));                                        \
    }                                                                                                        \
    const ::corvane::test::ServerEnvironment &var = *var##Optional
