/*
 * Reads INI bytes into lines that keep their text, groups them under their section headers, and
 * writes them back with CR LF endings. Parsing splits the bytes, sorts each line into header, key
 * or other, and files it in the preamble or the latest section. Lookups go through an index from
 * the case-folded section name to the first section of that name, which every change to the
 * section list must keep in step. Edits build their new lines with the same line parser, so stored
 * kind and name agree with the text.
 */
#include "IniDocument.h"

#include "IniEncoding.h"

namespace corvane::ini {

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray &bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes.at(begin)))
        ++begin;
    while (end > begin && isBlank(bytes.at(end - 1)))
        --end;
    return bytes.mid(begin, end - begin);
}

// Takes off one pair of quotes, and only when both ends match: 'a' gives a, while "a' stays whole.
// The size check keeps a lone quote from counting as both ends.
QByteArray unquoted(const QByteArray &value) {
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return quoted ? value.mid(1, value.size() - 2) : value;
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits at CR LF, LF and a lone CR; a break after the last line (or an empty
// file) adds no line.
QList<QByteArray> splitLines(const QByteArray &text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line: in "a\r\nb"
        // the break at 1 moves i to 2 and start to 3, where "b" begins.
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

} // namespace

bool IniDocument::holdsLineBreak(const QString &text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

IniDocument IniDocument::parse(const QByteArray &bytes) {
    IniDocument document;
    for (const QByteArray &text : splitLines(decodeToUtf8(bytes)))
        document.append(parseLine(text));
    return document;
}

IniDocument::Line IniDocument::parseLine(const QByteArray &text) {
    const QByteArray trimmed = trimBlanks(text);
    if (trimmed.startsWith('[')) {
        // The last bracket closes the name, so [a]b] names a]b, and text after it stays in the
        // line without being part of the name. With no closing bracket the line falls through, and
        // "[a=1" becomes a key named "[a".
        const qsizetype close = trimmed.lastIndexOf(']');
        if (close > 0)
            return {Kind::Header, text, QString::fromUtf8(trimmed.mid(1, close - 1))};
    }
    // The first equals sign ends the name: "a=b=c" is key a with value b=c. Only a leading
    // semicolon keeps a line with an equals sign from being a key.
    const qsizetype equals = trimmed.indexOf('=');
    if (equals >= 0 && !trimmed.startsWith(';'))
        return {Kind::Key, text, QString::fromUtf8(trimBlanks(trimmed.left(equals)))};
    return {Kind::Other, text, {}};
}

void IniDocument::append(Line line) {
    if (line.kind == Kind::Header) {
        Section section;
        section.foldedName = line.name.toCaseFolded();
        section.header = std::move(line);
        if (!m_firstSection.contains(section.foldedName)) // a later copy never replaces the first
            m_firstSection.insert(section.foldedName, m_sections.size());
        m_sections.append(std::move(section));
    } else if (m_sections.isEmpty()) {
        m_preamble.append(std::move(line));
    } else {
        m_sections.last().lines.append(std::move(line));
    }
}

// The index holds positions in the section list, which shift when sections are removed. Going
// upwards and skipping names already present keeps the first copy of each.
void IniDocument::rebuildIndex() {
    m_firstSection.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (!m_firstSection.contains(m_sections.at(i).foldedName))
            m_firstSection.insert(m_sections.at(i).foldedName, i);
    }
}

QByteArray IniDocument::serialize() const {
    QByteArray bytes;
    const auto add = [&bytes](const Line &line) {
        // A first line that starts with a BOM character would lose it as the
        // file's BOM when read back, and could turn into a header; a blank
        // line in front keeps it text.
        if (bytes.isEmpty() && line.text.startsWith(Utf8Bom))
            bytes += "\r\n";
        bytes += line.text;
        bytes += "\r\n";
    };
    for (const Line &line : m_preamble)
        add(line);
    for (const Section &section : m_sections) {
        add(section.header);
        for (const Line &line : section.lines)
            add(line);
    }
    return bytes;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const Section &section = m_sections.at(i);
        // A repeated section is listed once, in the spelling of its first copy, and a header with
        // an empty name is left out.
        if (!section.header.name.isEmpty() && m_firstSection.value(section.foldedName) == i)
            names.append(section.header.name);
    }
    return names;
}

bool IniDocument::hasSection(const QString &section) const {
    return findSection(section).has_value();
}

std::optional<QByteArray> IniDocument::value(const QString &section, const QString &key) const {
    const auto index = findSection(section);
    if (!index)
        return std::nullopt;
    const Section &found = m_sections.at(*index);
    const auto keyLine = findKey(found, key);
    if (!keyLine)
        return std::nullopt;
    const QByteArray &text = found.lines.at(*keyLine).text;
    // Blanks are trimmed before the quotes come off, so those inside quotes survive: k = " a "
    // gives a with a blank on each side.
    return unquoted(trimBlanks(text.mid(text.indexOf('=') + 1)));
}

bool IniDocument::setValue(const QString &section, const QString &key, const QString &value) {
    // Checked before anything changes: a line break would turn one line into two when the written
    // file is read back.
    if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value))
        return false;
    m_modified = true;
    const auto index = findSection(section);
    if (!index) {
        // The header has to go in first, since append() puts a key line into the last section.
        append(parseLine('[' + section.toUtf8() + ']'));
        append(parseLine(key.toUtf8() + '=' + value.toUtf8()));
        return true;
    }
    Section &found = m_sections[*index];
    if (const auto keyLine = findKey(found, key)) {
        // Keep the name as the file spells it; only the value changes.
        Line &line = found.lines[*keyLine];
        line = parseLine(line.name.toUtf8() + '=' + value.toUtf8());
        return true;
    }
    // A new key goes right after the section's last key, ahead of trailing blank lines or
    // comments: with a key at 0 and a blank line at 1 it is inserted at 1. A section without keys
    // gets it directly under the header.
    qsizetype insertAt = 0;
    for (qsizetype i = 0; i < found.lines.size(); ++i) {
        if (found.lines.at(i).kind == Kind::Key)
            insertAt = i + 1;
    }
    found.lines.insert(insertAt, parseLine(key.toUtf8() + '=' + value.toUtf8()));
    return true;
}

bool IniDocument::eraseSection(const QString &section) {
    const QString folded = section.toCaseFolded();
    if (!m_firstSection.contains(folded))
        return false;
    // Removes every copy of the section; if only the first went, the next copy would take its
    // place in the index and its old values would show up.
    m_sections.removeIf([&folded](const Section &s) { return s.foldedName == folded; });
    rebuildIndex();
    m_modified = true;
    return true;
}

std::optional<qsizetype> IniDocument::findSection(const QString &section) const {
    const auto it = m_firstSection.constFind(section.toCaseFolded());
    if (it == m_firstSection.cend())
        return std::nullopt;
    return *it;
}

// The first of several equal keys wins, for reading and for changing alike, and names are compared
// without regard to case.
std::optional<qsizetype> IniDocument::findKey(const Section &section, const QString &key) {
    for (qsizetype i = 0; i < section.lines.size(); ++i) {
        const Line &line = section.lines.at(i);
        if (line.kind == Kind::Key && sameName(line.name, key))
            return i;
    }
    return std::nullopt;
}

} // namespace corvane::ini
