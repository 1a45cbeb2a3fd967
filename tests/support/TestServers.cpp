/*
 * Turns environment variables into the settings of a test server. The kind picks a prefix, and a
 * suffix such as HOST completes the variable's name. CORVANE_REQUIRE_SERVER calls
 * serverEnvironment first and asks runningUnderCi only when that returns nothing.
 */
#include "TestServers.h"

#include <QProcessEnvironment>
#include <QTest>

using namespace Qt::StringLiterals;

namespace corvane::test {

namespace {
QString variable(const QString &prefix, const char *name) {
    return qEnvironmentVariable(qPrintable(prefix + QLatin1String(name)));
}
} // namespace

std::optional<ServerEnvironment> serverEnvironment(ServerKind kind) {
    const QString prefix = kind == ServerKind::MySQL ? u"CORVANE_TEST_MYSQL_"_s : u"CORVANE_TEST_FB_"_s;
    ServerEnvironment env;
    env.kind = kind;
    env.host = variable(prefix, "HOST");
    env.port = variable(prefix, "PORT").toInt();
    env.user = variable(prefix, "USER");
    env.password = variable(prefix, "PASSWORD");
    env.database = variable(prefix, "DATABASE");
    env.adminUser = variable(prefix, "ADMIN_USER");
    env.adminPassword = variable(prefix, "ADMIN_PASSWORD");
    // Port, password and the admin pair may be missing: an unset or non-numeric port arrives as 0,
    // the others as empty text.
    if (env.host.isEmpty() || env.user.isEmpty() || env.database.isEmpty())
        return std::nullopt;
    return env;
}

void addKindRows() {
    QTest::addColumn<ServerKind>("kind");
    for (const ServerKind kind : AllServerKinds)
        QTest::newRow(qPrintable(serverKindText(kind))) << kind;
}

bool runningUnderCi() {
    const QString ci = qEnvironmentVariable("CI");
    return !ci.isEmpty() && ci != u"false"_s && ci != u"0"_s;
}

} // namespace corvane::test
