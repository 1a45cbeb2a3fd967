#include "IniDocument.h"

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

QByteArray unquoted(const QByteArray &value) {
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return quoted ? value.mid(1, value.size() - 2) : value;
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break inside a name or value would split its line and could even
// start a section of its own; a line-based file cannot hold one, so it is
// written as a blank.
QByteArray singleLine(const QString &text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

} // namespace

IniDocument IniDocument::parse(const QByteArray &bytes) {
    IniDocument document;
    const QByteArray body = bytes.startsWith(Utf8Bom) ? bytes.mid(Utf8Bom.size()) : bytes;
    QList<QByteArray> lines = body.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast(); // the break after the last line, or an empty file
    for (QByteArray &text : lines) {
        if (text.endsWith('\r'))
            text.chop(1);
        document.m_lines.append(parseLine(text));
    }
    return document;
}

IniDocument::Line IniDocument::parseLine(const QByteArray &text) {
    const QByteArray trimmed = trimBlanks(text);
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.lastIndexOf(']');
        if (close > 0)
            return {Kind::Header, text, QString::fromUtf8(trimmed.mid(1, close - 1))};
    }
    const qsizetype equals = trimmed.indexOf('=');
    if (equals >= 0 && !trimmed.startsWith(';'))
        return {Kind::Key, text, QString::fromUtf8(trimBlanks(trimmed.left(equals)))};
    return {Kind::Other, text, {}};
}

QByteArray IniDocument::serialize() const {
    QByteArray bytes;
    for (const Line &line : m_lines) {
        bytes += line.text;
        bytes += "\r\n";
    }
    return bytes;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (const Line &line : m_lines) {
        if (line.kind == Kind::Header && !line.name.isEmpty() &&
            !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

std::optional<QByteArray> IniDocument::value(const QString &section, const QString &key) const {
    const auto header = findHeader(section);
    if (!header)
        return std::nullopt;
    const auto keyLine = findKey(*header, key);
    if (!keyLine)
        return std::nullopt;
    const QByteArray &text = m_lines[*keyLine].text;
    return unquoted(trimBlanks(text.mid(text.indexOf('=') + 1)));
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value) {
    const auto header = findHeader(section);
    if (!header) {
        m_lines.append(parseLine('[' + singleLine(section) + ']'));
        m_lines.append(parseLine(singleLine(key) + '=' + singleLine(value)));
        return;
    }
    if (const auto keyLine = findKey(*header, key)) {
        // Keep the name as the file spells it; only the value changes.
        Line &line = m_lines[*keyLine];
        line = parseLine(line.name.toUtf8() + '=' + singleLine(value));
        return;
    }
    qsizetype insertAt = *header + 1;
    const qsizetype end = sectionEnd(*header);
    for (qsizetype i = insertAt; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key)
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, parseLine(singleLine(key) + '=' + singleLine(value)));
}

bool IniDocument::eraseSection(const QString &section) {
    bool erased = false;
    while (const auto header = findHeader(section)) {
        m_lines.remove(*header, sectionEnd(*header) - *header);
        erased = true;
    }
    return erased;
}

std::optional<qsizetype> IniDocument::findHeader(const QString &section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Header && sameName(m_lines[i].name, section))
            return i;
    }
    return std::nullopt;
}

qsizetype IniDocument::sectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Header)
        ++i;
    return i;
}

std::optional<qsizetype> IniDocument::findKey(qsizetype header, const QString &key) const {
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Kind::Key && sameName(line.name, key))
            return i;
    }
    return std::nullopt;
}

} // namespace corvane::ini
