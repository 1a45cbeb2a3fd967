#include "FileLocations.h"

#include "HostProfileFile.h"
#include "ServerKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

QString withSeparator(const QString &directory) {
    return directory.endsWith(u'/') ? directory : directory + u'/';
}

bool holdsProfileFile(const QString &directory) {
    for (const ServerKind kind : AllServerKinds) {
        if (QFileInfo(HostProfileFile::PathFor(directory, serverKindText(kind))).isFile())
            return true;
    }
    return false;
}

} // namespace

bool IsWritableDirectory(const QString &directory) {
    // QFileInfo::isWritable looks at the mode bits only; a read-only mount
    // or an ACL would make it say yes where a save then fails.
    return ::access(QFile::encodeName(directory).constData(), W_OK | X_OK) == 0;
}

QString UserConfigDirectory() {
    // The XDG rule: only an absolute path counts; anything else means the
    // default. QStandardPaths would add the organisation's folder to it.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + u"/.config"_s;
    return withSeparator(base) + u"corvane/"_s;
}

QString ProfileDirectory(const QString &executableDir, const QString &configDir,
                         const WritableCheck &writable) {
    const QString programDir = withSeparator(executableDir);
    if (holdsProfileFile(programDir) || writable(programDir))
        return programDir;
    return withSeparator(configDir);
}

bool MakeUserDirectory(const QString &directory) {
    const QString path = QDir::cleanPath(QDir(directory).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent == path || !MakeUserDirectory(parent))
        return false;
    QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(path).isDir();
}

QString CurrentProfileDirectory() {
    const QString directory = ProfileDirectory(ExecutableDirectory(), UserConfigDirectory());
    // Not made, a save fails and says where it could not write.
    if (directory != ExecutableDirectory())
        MakeUserDirectory(directory);
    return directory;
}

QString InstalledDataDirectory(const QString &executableDir) {
    return withSeparator(QDir::cleanPath(executableDir + QStringLiteral(CORVANE_DATA_FROM_BIN)));
}

QString TemplatePath(const QString &executableDir, const QString &dataDir) {
    const QString beside = withSeparator(executableDir) + u"corvane.xls"_s;
    const QString installed = withSeparator(dataDir) + u"corvane.xls"_s;
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return installed;
    return beside;
}

} // namespace corvane
