#pragma once

#include <QString>
#include <optional>

namespace corvane {

// A statement text as the query data set sends it. A single colon outside
// text in single quotes, double quotes or back-quotes marks a parameter; a
// doubled colon there stands for one colon.
struct ParsedStatement {
    QString text;                          // with every doubled colon outside quotes made single
    std::optional<QString> firstParameter; // the name after the first marker (may be empty)
};

ParsedStatement parseParameterMarkers(const QString &statement);

} // namespace corvane
