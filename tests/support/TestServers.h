#pragma once

#include <QString>

#include <optional>

namespace corvane::test {

// Where one test server is, as scripts/test-servers.sh exports it.
struct ServerEnvironment {
    QString kind;     // "MySQL" or "FireBird"
    QString host;     // 127.0.0.1
    int port = 0;
    QString user;
    QString password;
    QString database; // a database name (MySQL) or the path of a database file (Firebird)
    QString adminUser;
    QString adminPassword;
};

// The server of a kind, or nothing when its variables are not set.
std::optional<ServerEnvironment> serverEnvironment(const QString &kind);

// True when the tests run under CI, where a missing server is a failure, not a skip.
bool runningUnderCi();

} // namespace corvane::test

// Fetches the server of a kind into `var`; skips the test when its variables are
// missing (fails instead under CI, where every server test must run).
#define CORVANE_REQUIRE_SERVER(var, kind)                                                                   \
    const auto var##Optional = ::corvane::test::serverEnvironment(kind);                                    \
    if (!var##Optional) {                                                                                   \
        if (::corvane::test::runningUnderCi())                                                              \
            QFAIL(qPrintable(QStringLiteral("test server for %1 not configured (run scripts/test-servers.sh)") \
                                 .arg(kind)));                                                              \
        QSKIP(qPrintable(QStringLiteral("test server for %1 not configured: "                               \
                                        "eval \"$(scripts/test-servers.sh start)\" first")                  \
                             .arg(kind)));                                                                  \
    }                                                                                                       \
    const ::corvane::test::ServerEnvironment &var = *var##Optional
