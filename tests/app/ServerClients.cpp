#include "ServerClients.h"

#include <QProcess>

namespace corvane::test {

QStringList clientQuery(const ServerEnvironment &env, const QString &database, const QString &statement)
{
    QProcess process;
    if (env.kind == ServerKind::MySQL) {
        process.start(QStringLiteral("mariadb"),
                      {QStringLiteral("--host=%1").arg(env.host), QStringLiteral("--port=%1").arg(env.port),
                       QStringLiteral("--user=%1").arg(env.adminUser),
                       QStringLiteral("--password=%1").arg(env.adminPassword), QStringLiteral("--batch"),
                       QStringLiteral("--skip-column-names"), QStringLiteral("--database=%1").arg(database),
                       QStringLiteral("--execute=%1").arg(statement)});
    } else {
        process.start(QStringLiteral("isql-fb"),
                      {QStringLiteral("-quiet"), QStringLiteral("-user"), env.adminUser, QStringLiteral("-password"),
                       env.adminPassword, QStringLiteral("%1/%2:%3").arg(env.host).arg(env.port).arg(database)});
        process.write(QStringLiteral("set heading off;\n%1;\nquit;\n").arg(statement).toUtf8());
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {QStringLiteral("<client failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()))};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

} // namespace corvane::test
