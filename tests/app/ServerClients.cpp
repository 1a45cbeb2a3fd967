/*
 * Runs one statement in the command-line client that fits the server kind and returns what it
 * prints as lines.
 */
#include "ServerClients.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace corvane::test {

QStringList clientQuery(const ServerEnvironment &env, const QString &database, const QString &statement) {
    QProcess process;
    if (env.kind == ServerKind::MySQL) {
        process.start(u"mariadb"_s,
                      {u"--host=%1"_s.arg(env.host), u"--port=%1"_s.arg(env.port),
                       u"--user=%1"_s.arg(env.adminUser), u"--password=%1"_s.arg(env.adminPassword),
                       u"--batch"_s, u"--skip-column-names"_s, u"--database=%1"_s.arg(database),
                       u"--execute=%1"_s.arg(statement)});
    } else {
        process.start(u"isql-fb"_s,
                      {u"-quiet"_s, u"-user"_s, env.adminUser, u"-password"_s, env.adminPassword,
                       u"%1/%2:%3"_s.arg(env.host).arg(env.port).arg(database)});
        // This client reads the statement from its input, where the semicolon is added, so the
        // caller gives none. The heading is switched off to leave the values alone.
        process.write(u"set heading off;\n%1;\nquit;\n"_s.arg(statement).toUtf8());
        process.closeWriteChannel();
    }
    // A failure comes back as a single line with the client's message, so a comparison with
    // expected rows fails and shows the cause.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {u"<client failed: %1>"_s.arg(QString::fromUtf8(process.readAllStandardError()))};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

} // namespace corvane::test
