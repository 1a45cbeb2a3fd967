/*
 * Turns a statement with bound values into plain SQL text. withLiterals walks the text and has
 * sqlLiteral write each value by its type, with quoted escaping what goes between quotes. A type
 * without a literal form, or a number of values that does not match the placeholders, throws
 * CorvaneError instead of returning a partial statement.
 */
#include "ReferenceStatements.h"

#include "CorvaneError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

using namespace Qt::StringLiterals;

namespace corvane::bench {

namespace {

QString quoted(QString text, ServerKind kind) {
    // MariaDB reads a backslash in a string as an escape.
    if (kind == ServerKind::MySQL)
        text.replace(u'\\', u"\\\\"_s);
    // The text it's becomes 'it''s' for both kinds.
    return u'\'' + text.replace(u'\'', u"''"_s) + u'\'';
}

} // namespace

QString sqlLiteral(const QVariant &value, ServerKind kind) {
    // Tested before the type, because a null QVariant can still carry one and would be written as
    // 0 or an empty string.
    if (value.isNull())
        return u"null"_s;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::QDate:
        return quoted(value.toDate().toString(Qt::ISODate), kind);
    case QMetaType::QTime:
        return quoted(value.toTime().toString(u"HH:mm:ss.zzz"_s), kind);
    case QMetaType::QDateTime:
        return quoted(value.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s), kind);
    case QMetaType::QString:
        return quoted(value.toString(), kind);
    default:
        throw CorvaneError(u"no literal for a value of type "_s + QString::fromLatin1(value.typeName()));
    }
}

QString withLiterals(const BoundStatement &statement, ServerKind kind) {
    QString text;
    text.reserve(statement.text.size() + 64 * statement.values.size());
    qsizetype next = 0;
    QChar openQuote; // the quote of the name or string being read, if any
    for (const QChar c : statement.text) {
        if (!openQuote.isNull()) {
            // A doubled quote inside a string closes it and opens it again at once, so the state
            // is right after the pair. In a = ? and b = '?' only the first question mark takes a
            // value.
            if (c == openQuote)
                openQuote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            openQuote = c;
        } else if (c == u'?') {
            if (next >= statement.values.size())
                throw CorvaneError(u"more placeholders than values in: "_s + statement.text);
            text += sqlLiteral(statement.values.at(next++), kind);
            continue;
        }
        text += c;
    }
    if (next != statement.values.size())
        throw CorvaneError(u"more values than placeholders in: "_s + statement.text);
    return text;
}

QString transactionStart(ServerKind kind) {
    // isql-fb runs every statement in one transaction until a commit; the
    // mariadb client commits each one unless told otherwise.
    return kind == ServerKind::MySQL ? u"start transaction;\n"_s : QString();
}

} // namespace corvane::bench
