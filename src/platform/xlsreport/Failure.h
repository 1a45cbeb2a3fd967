#pragma once

#include "XlsReport3.h"

#include <QString>

namespace corvane::xls {

// What went wrong, as the report's functions return it: a result code and
// the message XlsReportErrorText gives.
struct Failure {
    int code = XlsReportOk;
    QString message;

    bool failed() const { return code != XlsReportOk; }
};

} // namespace corvane::xls
