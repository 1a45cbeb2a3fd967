#pragma once

#include "HostProfile.h"
#include "IniFile.h"
#include "PasswordProtector.h"

#include <QString>
#include <QStringList>

namespace corvane {

// The INI file of one server kind's registered hosts. Each operation reads or
// writes the file at once; nothing is kept between calls. The key "passWord"
// (in any letter case) carries the password itself through ReadString and
// WriteString while the file holds its protected form.
class HostProfileFile final {
public:
    // Records the path; the disk, and the protector's key, are first touched
    // by an operation.
    explicit HostProfileFile(QString path, PasswordProtector protector = PasswordProtector::forCurrentUser());

    // dir + "corvane_" + kind + ".ini"; `executableDir` ends with a separator.
    static QString PathFor(const QString &executableDir, const QString &kind);

    const QString &path() const { return m_file.path(); }

    void ReadSections(QStringList &list) const;
    // For "passWord": the password; a plain value as it is; a protected value
    // that cannot be turned back gives empty text.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // For "passWord": stores the protected form (an empty password stays empty).
    // Throws CorvaneError when the file system refuses, or when no key for
    // the protection can be had.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void EraseSection(const QString &section);

private:
    IniFile m_file;
    PasswordProtector m_protector;
};

// The directory of the running executable, with its trailing separator.
QString ExecutableDirectory();

// The entry `entryName` as the file holds it; missing keys read as empty.
HostProfile ReadHostProfile(const HostProfileFile &file, const QString &entryName);

// Writes all fourteen keys of the entry in save order, empty ones as "key=".
void WriteHostProfile(HostProfileFile &file, const HostProfile &profile);

} // namespace corvane
