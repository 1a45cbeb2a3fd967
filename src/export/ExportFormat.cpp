/*
 * Supplies the fixed CSV and XLS descriptions for the save dialogs and settles the name an export
 * is written under.
 */
#include "ExportFormat.h"

using namespace Qt::StringLiterals;

namespace corvane {

const ExportFormat &CsvExportFormat() {
    static const ExportFormat format{u"csv|*.csv"_s, u"csv"_s, u".csv"_s};
    return format;
}

const ExportFormat &XlsExportFormat() {
    static const ExportFormat format{u"Excel97-2003|*.xls"_s, u"xls"_s, u".xls"_s};
    return format;
}

QString ExportTargetPath(const QString &chosenName, const ExportFormat &format) {
    // Only the very end counts: with ".xls", "report.csv" becomes "report.csv.xls".
    if (chosenName.endsWith(format.appendedExtension, Qt::CaseInsensitive))
        return chosenName;
    return chosenName + format.appendedExtension;
}

QString TimestampFileName(const QDateTime &localTime) {
    // 14:05:09 on 25 March 2008 gives "080325140509".
    return localTime.toString(u"yyMMddHHmmss"_s);
}

} // namespace corvane
