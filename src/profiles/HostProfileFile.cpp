#include "HostProfileFile.h"

#include <QCoreApplication>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

bool isPasswordKey(const QString &key) {
    return key.compare(HostProfileKeys::PassWord, Qt::CaseInsensitive) == 0;
}

} // namespace

HostProfileFile::HostProfileFile(QString path, PasswordProtector protector)
    : m_file(std::move(path))
    , m_protector(std::move(protector)) {}

QString HostProfileFile::PathFor(const QString &executableDir, const QString &kind) {
    return executableDir + u"corvane_"_s + kind + u".ini"_s;
}

void HostProfileFile::ReadSections(QStringList &list) const {
    m_file.ReadSections(list);
}

QString HostProfileFile::ReadString(const QString &section, const QString &key,
                                    const QString &defaultValue) const {
    const QString value = m_file.ReadString(section, key, defaultValue);
    return isPasswordKey(key) ? m_protector.unprotect(value) : value;
}

void HostProfileFile::WriteString(const QString &section, const QString &key, const QString &value) {
    // An empty password has nothing to hide, and storing it as it is keeps a
    // key file from being made just for it.
    const bool protect = isPasswordKey(key) && !value.isEmpty();
    m_file.WriteString(section, key, protect ? m_protector.protect(value) : value);
}

void HostProfileFile::EraseSection(const QString &section) {
    m_file.EraseSection(section);
}

QString ExecutableDirectory() {
    return QCoreApplication::applicationDirPath() + u'/';
}

HostProfile ReadHostProfile(const HostProfileFile &file, const QString &entryName) {
    const auto read = [&](const QString &key) { return file.ReadString(entryName, key, QString()); };
    HostProfile profile;
    profile.entryName = entryName;
    profile.section = read(HostProfileKeys::Section);
    profile.hostName = read(HostProfileKeys::HostName);
    profile.userName = read(HostProfileKeys::UserName);
    profile.passWord = read(HostProfileKeys::PassWord);
    for (int n = 1; n <= HostProfileKeys::DatabaseCount; ++n)
        profile.databases.at(static_cast<std::size_t>(n - 1)) = read(HostProfileKeys::databaseKey(n));
    return profile;
}

void WriteHostProfile(HostProfileFile &file, const HostProfile &profile) {
    const auto write = [&](const QString &key, const QString &value) {
        file.WriteString(profile.entryName, key, value);
    };
    write(HostProfileKeys::Section, profile.section);
    write(HostProfileKeys::HostName, profile.hostName);
    write(HostProfileKeys::UserName, profile.userName);
    write(HostProfileKeys::PassWord, profile.passWord);
    for (int n = 1; n <= HostProfileKeys::DatabaseCount; ++n)
        write(HostProfileKeys::databaseKey(n), profile.databases.at(static_cast<std::size_t>(n - 1)));
}

} // namespace corvane
