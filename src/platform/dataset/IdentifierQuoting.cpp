/*
 * Builds quoted SQL names and whole-table selects: a dotted name is split first, each part is
 * quoted on its own, and the parts are rejoined with dots; without a quote character the name goes
 * into the statement unchanged.
 */
#include "IdentifierQuoting.h"

#include <QSqlDriver>

using namespace Qt::StringLiterals;

namespace corvane {

std::optional<QChar> identifierQuote(const QSqlDriver *driver) {
    if (!driver)
        return std::nullopt;
    // Drivers tell their quote character only through the quoting they do.
    const QString quoted = driver->escapeIdentifier(u"x"_s, QSqlDriver::TableName);
    // Three characters mean one quote on each side of the x; a bare x, or a pair that differs such
    // as [x], gives no quote.
    if (quoted.size() == 3 && quoted.front() == quoted.back() && !quoted.front().isLetterOrNumber())
        return quoted.front();
    return std::nullopt;
}

QString quoteIdentifier(const QString &name, QChar quote) {
    QString doubled = name;
    // With " as the quote, a"b becomes "a""b".
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

QStringList splitTableName(const QString &name) {
    QStringList parts;
    qsizetype start = 0;
    // Stops after two parts, so a.b.c.d gives a, b and c.d.
    while (parts.size() < 2) {
        const qsizetype dot = name.indexOf(u'.', start);
        if (dot < 0)
            break;
        parts.append(name.mid(start, dot - start));
        start = dot + 1;
    }
    // Appended even when empty, so the list always has a last part.
    parts.append(name.mid(start));
    return parts;
}

QString quoteNameParts(const QStringList &parts, std::optional<QChar> quote) {
    if (!quote)
        return parts.join(u'.');
    QStringList quoted;
    for (const QString &part : parts)
        quoted.append(quoteIdentifier(part, *quote));
    return quoted.join(u'.');
}

QString quoteTableName(const QString &name, std::optional<QChar> quote) {
    return quote ? quoteNameParts(splitTableName(name), quote) : name;
}

QString selectAllStatement(const QString &tableName, std::optional<QChar> quote) {
    return u" select * from "_s + quoteTableName(tableName, quote);
}

QString selectAllStatement(const QStringList &tableParts, std::optional<QChar> quote) {
    return u" select * from "_s + quoteNameParts(tableParts, quote);
}

} // namespace corvane
