/*
 * Copies a statement in a single pass while tracking the open quote, so that colons inside quoted
 * text pass through untouched and the first marker outside it gives the parameter name.
 */
#include "ParameterMarkers.h"

namespace corvane {

namespace {

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

ParsedStatement parseParameterMarkers(const QString &statement) {
    ParsedStatement parsed;
    parsed.text.reserve(statement.size());
    QChar quote; // the quote we are inside of, or null
    const qsizetype size = statement.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = statement.at(i);
        if (!quote.isNull()) {
            // A doubled quote inside stays inside; it closes and reopens.
            if (c == quote)
                quote = QChar();
            parsed.text.append(c);
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            parsed.text.append(c);
            continue;
        }
        if (c != u':') {
            parsed.text.append(c);
            continue;
        }
        if (i + 1 < size && statement.at(i + 1) == u':') {
            parsed.text.append(c);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && isNameCharacter(statement.at(end)))
            ++end;
        // Tests whether a marker was met, not whether it had a name: in "a : b :c" the first colon
        // fixes an empty name and c is not taken.
        if (!parsed.firstParameter)
            parsed.firstParameter = statement.mid(i + 1, end - i - 1);
        // i stays on the colon, so the name itself is copied by the following rounds as ordinary
        // text.
        parsed.text.append(c);
    }
    return parsed;
}

} // namespace corvane
