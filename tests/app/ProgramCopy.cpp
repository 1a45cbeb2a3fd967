/*
 * Runs the program from a temporary folder with its settings and data redirected there. The
 * constructor makes the copy or records why it could not, so error should be checked before a
 * process is prepared.
 */
#include "ProgramCopy.h"

#include <QFile>
#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

namespace corvane::test {

ProgramCopy::ProgramCopy() {
    if (!m_dir.isValid()) {
        m_error = u"no temporary folder"_s;
        return;
    }
    if (!QFile::copy(QStringLiteral(CORVANE_EXECUTABLE), m_dir.filePath(u"corvane"_s)))
        m_error = u"cannot copy %1"_s.arg(QStringLiteral(CORVANE_EXECUTABLE));
}

QString ProgramCopy::profilePath(const QString &kind) const {
    return HostProfileFile::PathFor(directory(), kind);
}

PasswordProtector ProgramCopy::protector() const {
    // Lies under the folder that prepare passes as XDG_DATA_HOME; the two must change together, or
    // the test and the program would use different key files.
    return {m_dir.filePath(u"data/corvane/password.key"_s), u"/etc/machine-id"_s};
}

void ProgramCopy::prepare(QProcess &process) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, m_dir.filePath(u"data"_s));
    // The window's remembered placement goes here, not to the user's own folder.
    environment.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    process.setProgram(m_dir.filePath(u"corvane"_s));
}

ProgramCopy::Outcome ProgramCopy::registerHost(const QStringList &arguments, const QString &password) const {
    QProcess process;
    prepare(process);
    process.setArguments(QStringList{u"--register-host"_s} + arguments);
    process.start();
    process.write((password + u'\n').toUtf8());
    // Ends the input after the one password line, so a further read meets its end instead of
    // waiting.
    process.closeWriteChannel();
    // A program that could not start lands here too, with exit code -1.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, u"did not finish: "_s + QString::fromUtf8(process.readAllStandardError())};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace corvane::test
