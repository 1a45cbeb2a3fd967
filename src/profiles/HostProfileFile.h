#pragma once

#include "HostProfile.h"
#include "IniFile.h"
#include "PasswordProtector.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace corvane {

// The INI file of one server kind's registered hosts. Each operation reads or
// writes the file at once; nothing of the file is kept by the object (reads
// share the INI layer's parsed copy, which follows the file on disk). The key
// "passWord" (in any letter case) carries the password itself through
// ReadString and WriteString while the file holds its protected form.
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
    // Throws CorvaneError when the file system refuses, when no key for the
    // protection can be had, or when the file could not hold the value (see
    // CheckHostProfile).
    void WriteString(const QString &section, const QString &key, const QString &value);
    // Several keys of one section in one all-or-nothing rewrite; passwords are
    // protected before the rewrite starts. Throws like WriteString, and then
    // nothing of it is written.
    void WriteKeys(const QString &section, const QList<std::pair<QString, QString>> &keyValues);
    // One rewrite; throws like WriteString.
    void EraseSection(const QString &section);

private:
    IniFile m_file;
    PasswordProtector m_protector;
};

// Why an entry cannot be saved as it is, in words for a warning box.
struct HostProfileProblem {
    QString key;     // the key whose value is at fault; empty for the entry name
    QString message; // Japanese, for the user
};

// The first thing the profile file could not give back as typed: a line break
// in the entry name or a value, a value beyond the 2,047-byte value buffer,
// or a password whose protected form would be beyond it. Nothing when the
// entry can be saved. WriteHostProfile refuses exactly these.
std::optional<HostProfileProblem> CheckHostProfile(const HostProfile &profile);

// The longest password (bytes of UTF-8) whose protected form the file holds.
qsizetype LongestStorablePassword();

// The directory of the running executable, with its trailing separator.
QString ExecutableDirectory();

// The entry `entryName` as the file holds it; missing keys read as empty.
HostProfile ReadHostProfile(const HostProfileFile &file, const QString &entryName);

// Writes all fourteen keys of the entry in save order, empty ones as "key=",
// in one all-or-nothing rewrite of the file. Throws CorvaneError with the
// problem's message when CheckHostProfile finds one (nothing is written).
void WriteHostProfile(HostProfileFile &file, const HostProfile &profile);

} // namespace corvane
