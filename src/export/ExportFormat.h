#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

// What differs between the export formats before anything is written: what
// the two save dialogs are given and the extension the file gets.
struct ExportFormat {
    QString filter;            // classic dialog, "description|pattern"
    QString defaultExtension;  // newer dialog
    QString appendedExtension; // added to the chosen name, with its dot
};

const ExportFormat &CsvExportFormat();
const ExportFormat &XlsExportFormat();

// The file an export writes for the name the dialog returned: the format's
// extension is appended unless the name already ends with it (letter case
// ignored), so "report.csv" stays as it is instead of becoming "report.csv.csv".
QString ExportTargetPath(const QString &chosenName, const ExportFormat &format);

// The name proposed for a query result: the local time as "yymmddhhnnss".
QString TimestampFileName(const QDateTime &localTime);

} // namespace corvane
