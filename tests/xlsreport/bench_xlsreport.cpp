// Times one export of a large table through the report functions: fill the
// cells, then write the workbook. Not a test; run it by hand:
//   bench_xlsreport [rows [columns [template [output]]]]
#include "XlsReport3.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The values are made before the clock starts, so the times cover the report calls alone. The
// steps run in the order the layer needs: create, file name, start, page begin, cells, page end,
// out file, release. std::atoi gives 0 for an argument that is no number, and 0 rows still write
// the header.
int main(int argc, char **argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 65535;
    const int columns = argc > 2 ? std::atoi(argv[2]) : 6;
    const QByteArray templatePath = argc > 3 ? QByteArray(argv[3]) : QByteArray(CORVANE_TEMPLATE_FILE);
    QTemporaryDir folder;
    // The temporary folder goes when main returns, so the workbook is kept only when the fourth
    // argument names a place for it.
    const QByteArray output =
        argc > 4 ? QByteArray(argv[4]) : QDir(folder.path()).filePath(QStringLiteral("bench.xls")).toUtf8();

    // Values like a table's: a number, names, dates, and a long text.
    std::vector<QByteArray> values;
    // The values lie row by row: the one for row r, column c is at r * columns + c. The cast comes
    // first so that the product is not computed in int.
    values.reserve(std::size_t(rows) * columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            switch (c % 6) {
            case 0:
                values.push_back(QByteArray::number(r + 1));
                break;
            case 1:
                // At most 5000 different texts, repeated down the column, while the memo column
                // below differs in each row.
                values.push_back("顧客 " + QByteArray::number(r % 5000));
                break;
            case 2:
                values.push_back(QByteArray::number(r * 37 % 1000));
                break;
            case 3:
                values.push_back(QByteArray::number(r * 1.25, 'f', 2));
                break;
            case 4:
                values.push_back("2024-01-" + QByteArray::number(1 + r % 28) + " 12:00:00");
                break;
            default:
                values.push_back("備考 row " + QByteArray::number(r) + " のメモ");
                break;
            }
        }
    }

    QElapsedTimer timer;
    timer.start();
    qint32 handle = 0;
    // Each step runs only while result is still 0, so the first failure's code reaches the check
    // at the end unchanged.
    int result = XlsReportCreate(0, &handle);
    result = result ? result : XlsReportPutFileName(handle, templatePath.constData());
    result = result ? result : XlsReportStartFile(handle);
    result = result ? result : XlsReportPageBegin(handle, "all", "1");
    for (int c = 0; c < columns && result == 0; ++c) {
        result = XlsReportCell(handle, "**head", c, 0);
        result =
            result ? result : XlsReportPutValueString(handle, QByteArray("column" + QByteArray::number(c)));
    }
    for (int r = 0; r < rows && result == 0; ++r) {
        for (int c = 0; c < columns && result == 0; ++c) {
            result = XlsReportCell(handle, "**data", c, r);
            result = result ? result : XlsReportPutValueString(handle, values[std::size_t(r) * columns + c]);
        }
    }
    result = result ? result : XlsReportPageEnd(handle);
    // Taken before the workbook is written; the difference from the total is the writing time.
    const qint64 filled = timer.elapsed();
    result = result ? result : XlsReportOutFile(handle, output.constData(), 97);
    const qint64 total = timer.elapsed();
    if (result != XlsReportOk) {
        // The message is fetched before the release, which ends the handle.
        std::fprintf(stderr, "failed (%d): %s\n", result, XlsReportErrorText(handle));
        XlsReportRelease(handle);
        return 1;
    }
    XlsReportRelease(handle);
    std::printf("%d rows x %d columns: cells %lld ms, workbook written %lld ms, total %lld ms\n", rows,
                columns, static_cast<long long>(filled), static_cast<long long>(total - filled),
                static_cast<long long>(total));
    return 0;
}
