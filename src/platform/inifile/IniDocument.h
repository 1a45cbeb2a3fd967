#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane::ini {

// The lines of one profile file, held as UTF-8 bytes so that a rewrite changes
// only the lines it means to. A line is a section header ("[name]"), a key
// line ("name=value") or anything else: blank lines, comments starting with
// ';' and lines without '=' are carried through every rewrite as they are.
//
// Reading takes any encoding decodeToUtf8 knows, and CR LF, LF or a lone CR as
// a line end; serialize always gives UTF-8 without a BOM and CR LF.
//
// Choices where files edited by hand leave room:
// - A header's name runs from '[' to the LAST ']' on the line, untrimmed, so a
//   name holding "]" (written as "[a]b]") reads back whole.
// - A section or key that occurs twice: the first one wins for reading and
//   writing; the list of sections names it once; erasing removes every copy,
//   so an erased entry never reappears.
// - A new key goes after the last key line of its section, so blank lines
//   and comments that separate it from the next section stay below it.
//
// Sections are found through a hash of their case-folded names, so reading
// one value does not walk the whole file.
class IniDocument final {
public:
    static IniDocument parse(const QByteArray &bytes);
    QByteArray serialize() const; // every line ends with CR LF

    QStringList sectionNames() const;
    bool hasSection(const QString &section) const;
    // The value of the key's first line as a reader sees it: without the
    // blanks around it and without one pair of quotes that wholly encloses it.
    std::optional<QByteArray> value(const QString &section, const QString &key) const;

    // False, and nothing changes, when the section name, the key or the value
    // holds a line break: a line-based file cannot hold one.
    bool setValue(const QString &section, const QString &key, const QString &value);
    bool eraseSection(const QString &section);

    // Whether setValue or eraseSection changed anything since parsing.
    bool isModified() const { return m_modified; }

    static bool holdsLineBreak(const QString &text);

private:
    enum class Kind { Other, Header, Key };
    struct Line {
        Kind kind = Kind::Other;
        QByteArray text; // without the line break
        QString name;    // section name or trimmed key name
    };
    struct Section {
        Line header;
        QString foldedName;
        QList<Line> lines; // up to the next header
    };

    static Line parseLine(const QByteArray &text);
    void append(Line line);
    void rebuildIndex();
    std::optional<qsizetype> findSection(const QString &section) const;
    static std::optional<qsizetype> findKey(const Section &section, const QString &key);

    QList<Line> m_preamble; // lines before the first header
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_firstSection; // folded name -> first section of that name
    bool m_modified = false;
};

} // namespace corvane::ini
