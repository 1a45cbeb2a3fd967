/*
 * Repairs UTF-8 text that was decoded as Latin-1, and returns the input unchanged whenever that
 * reading does not fit.
 */
#include "ServerText.h"

#include <QSqlError>
#include <QStringDecoder>

namespace corvane {

QString decodedServerText(const QString &text) {
    bool beyondAscii = false;
    for (const QChar c : text) {
        // Latin-1 decoding cannot produce such a character.
        if (c.unicode() > 0xFF)
            return text;
        beyondAscii = beyondAscii || c.unicode() >= 0x80;
    }
    if (!beyondAscii)
        return text;
    // Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text.toLatin1());
    return decoder.hasError() ? text : decoded;
}

QString serverErrorText(const QSqlError &error, const QString &fallback) {
    const QString text = decodedServerText(error.text().trimmed());
    return text.isEmpty() ? fallback : text;
}

} // namespace corvane
