#pragma once

#include "HostProfileFile.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace corvane::test {

// The built corvane executable copied into a folder of its own, so that the
// host profile files it writes beside itself are the test's alone; its user
// data (the password key) lives in that folder too.
class ProgramCopy final {
public:
    ProgramCopy();

    // Empty when the copy is ready; otherwise why not.
    QString error() const { return m_error; }

    QString directory() const { return m_dir.path() + u'/'; }
    QString profilePath(const QString &kind) const;
    // The protector the program uses with this copy's user data.
    PasswordProtector protector() const;

    // A process of the copy, not yet started, with this copy's environment
    // and the offscreen platform.
    void prepare(QProcess &process) const;

    struct Outcome {
        int exitCode = -1;
        QString errors;
    };
    // Runs `corvane --register-host arguments...` with `password` on its input.
    Outcome registerHost(const QStringList &arguments, const QString &password) const;

private:
    QTemporaryDir m_dir;
    QString m_error;
};

} // namespace corvane::test
