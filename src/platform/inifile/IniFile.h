#pragma once

#include "IniDocument.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace corvane {

// A private-profile INI file with the Windows semantics: section and key names
// match without regard to letter case, values read back trimmed of blanks and
// unquoted, and a value is read through the same fixed buffer (see IniLimits.h).
// Files are written as UTF-8 with CR LF line ends; reading also takes UTF-16,
// CP932 and lone CR line ends (see IniDocument and IniEncoding.h).
//
// Reads share one parsed copy of the file per path, kept while the file's
// identity, size and modification time stay the same, so objects for the
// same path always agree and a list of many entries is parsed once.
//
// Every change is one read-modify-write under a lock file beside the file
// (path + ".lock"), re-reading under the lock so that concurrent writers
// never lose each other's changes, and replaces the file atomically: after a
// failure (a full disk included) the old file is left as it was.
class IniFile final {
public:
    // Records the path only; the disk is first touched by an operation.
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // Every section name in file order, each whole. A missing or unreadable
    // file gives an empty list.
    void ReadSections(QStringList &list) const;

    // The value trimmed of spaces and tabs, without one pair of quotes that
    // wholly encloses it, cut to the value buffer at a character boundary;
    // `defaultValue` when the file, the section or the key is missing.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;

    // Writes the value exactly as given, creating the file, the section and
    // the key as needed. Throws CorvaneError ("<path> に書き込めません") when
    // the file system refuses, and refuses a section, key or value holding a
    // line break, which the file could not give back as it was.
    void WriteString(const QString &section, const QString &key, const QString &value);

    // Removes the section's header and every line up to the next header. A
    // section that is not there leaves the file untouched. Throws like
    // WriteString.
    void EraseSection(const QString &section);

    // Several changes in one all-or-nothing rewrite: `change` edits the
    // document as read under the lock; the file is written only when the
    // document says it was modified. Throws like WriteString; whatever
    // `change` throws leaves the file untouched.
    void update(const std::function<void(ini::IniDocument &)> &change);

    // The text of the error thrown when a write is refused.
    static QString cannotWriteText(const QString &path);

private:
    QString m_path;
};

} // namespace corvane
