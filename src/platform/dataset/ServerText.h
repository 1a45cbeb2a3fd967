#pragma once

#include <QString>

class QSqlError;

namespace corvane {

// Text from a server as the user should read it. Our connections talk UTF-8,
// but the MySQL driver decodes server messages as Latin-1, so "氏名" arrives
// as "æ°å": such text is turned back into its bytes and decoded as UTF-8.
// Text that is not UTF-8 that way (a real Latin-1 text, or one decoded right)
// stays as it is.
QString decodedServerText(const QString &text);

// The error's text, decoded as above; `fallback` when the driver gave none.
QString serverErrorText(const QSqlError &error, const QString &fallback);

} // namespace corvane
