#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// A private-profile INI file with the Windows semantics: section and key names
// match without regard to letter case, values read back trimmed of blanks and
// unquoted, and reads go through the same fixed buffers (see IniLimits.h).
// The file is UTF-8 with CR LF line ends; a UTF-8 BOM is accepted on reading.
//
// Nothing is cached: every call reads the file, and every write replaces it
// atomically before returning, so objects for the same path always agree and
// a crash or a full disk never leaves a half-written file.
class IniFile final {
public:
    // Records the path only; the disk is first touched by an operation.
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // Section names in file order, within the section-list buffer. A missing
    // or unreadable file gives an empty list.
    void ReadSections(QStringList &list) const;

    // The value trimmed of spaces and tabs, without one pair of quotes that
    // wholly encloses it, cut to the value buffer at a character boundary;
    // `defaultValue` when the file, the section or the key is missing.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;

    // Writes the value exactly as given (a line break becomes a blank), creating
    // the file, the section and the key as needed. Throws CorvaneError
    // ("<path> に書き込めません") when the file system refuses.
    void WriteString(const QString &section, const QString &key, const QString &value);

    // Removes the section's header and every line up to the next header. A
    // section that is not there leaves the file untouched. Throws like
    // WriteString.
    void EraseSection(const QString &section);

private:
    QString m_path;
};

} // namespace corvane
