#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane::ini {

// The lines of one profile file, held as bytes so that a rewrite changes only
// the lines it means to. A line is a section header ("[name]"), a key line
// ("name=value") or anything else: blank lines, comments starting with ';' and
// lines without '=' are carried through every rewrite as they are.
//
// Choices where files edited by hand leave room:
// - A header's name runs from '[' to the LAST ']' on the line, untrimmed, so a
//   name holding "]" (written as "[a]b]") reads back whole.
// - A section or key that occurs twice: the first one wins for reading and
//   writing; the list of sections names it once; erasing removes every copy,
//   so an erased entry never reappears.
// - A new key goes after the last key line of its section, so blank lines
//   and comments that separate it from the next section stay below it.
class IniDocument final {
public:
    static IniDocument parse(const QByteArray &bytes);
    QByteArray serialize() const; // every line ends with CR LF

    QStringList sectionNames() const;
    // The value of the key's first line as a reader sees it: without the
    // blanks around it and without one pair of quotes that wholly encloses it.
    std::optional<QByteArray> value(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    bool eraseSection(const QString &section);

private:
    enum class Kind { Other, Header, Key };
    struct Line {
        Kind kind = Kind::Other;
        QByteArray text; // without the line break
        QString name;    // section name or trimmed key name
    };

    static Line parseLine(const QByteArray &text);
    std::optional<qsizetype> findHeader(const QString &section) const;
    qsizetype sectionEnd(qsizetype header) const;
    std::optional<qsizetype> findKey(qsizetype header, const QString &key) const;

    QList<Line> m_lines;
};

} // namespace corvane::ini
