#include "XlsWriter.h"

#include "XlsReport3.h"

#include <QDir>
#include <QLocale>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

constexpr char HeadMarker[] = "**head";
constexpr char DataMarker[] = "**data";
constexpr char AllPages[] = "all";
constexpr char FirstPage[] = "1";
constexpr qint32 Excel97 = 97;

QByteArray pathBytes(const QString &path) {
    return QDir::toNativeSeparators(path).toUtf8();
}

} // namespace

XlsWriter::XlsWriter(QString templatePath, QString outputPath)
    : m_templatePath(std::move(templatePath))
    , m_outputPath(std::move(outputPath)) {}

XlsWriter::~XlsWriter() {
    if (m_handle != 0)
        XlsReportRelease(m_handle);
}

bool XlsWriter::check(int result) {
    if (result == XlsReportOk)
        return true;
    if (m_failure.isEmpty())
        m_failure = QString::fromUtf8(XlsReportErrorText(m_handle));
    return false;
}

bool XlsWriter::begin(int columnCount, int roundCount) {
    const QByteArray templatePath = pathBytes(m_templatePath);
    if (!check(XlsReportCreate(0, &m_handle)) ||
        !check(XlsReportPutFileName(m_handle, templatePath.constData())) ||
        !check(XlsReportStartFile(m_handle)))
        return false;

    // Refused before anything is written: the whole table must fit on the
    // sheet from both markers.
    qint32 headColumns = 0, headRows = 0, dataColumns = 0, dataRows = 0;
    if (!check(XlsReportCellRoom(m_handle, HeadMarker, &headColumns, &headRows)) ||
        !check(XlsReportCellRoom(m_handle, DataMarker, &dataColumns, &dataRows)))
        return false;
    const QLocale locale;
    if (columnCount > std::min(headColumns, dataColumns)) {
        m_failure = u"%1 列はテンプレートのシートに収まりません。マーカーの位置から書けるのは %2 列までです"
                    u" (Excel 97 のシートは最大 256 列)。"_s.arg(
                        locale.toString(columnCount), locale.toString(std::min(headColumns, dataColumns)));
        return false;
    }
    if (roundCount > dataRows) {
        m_failure =
            u"%1 行はテンプレートのシートに収まりません。\"**data\" の位置から書けるのは %2 行までです"
            u" (Excel 97 のシートは最大 65,536 行)。"_s.arg(locale.toString(roundCount),
                                                            locale.toString(dataRows));
        return false;
    }
    // The header and every round's cells: the library makes room for them once.
    XlsReportExpectValues(m_handle, qint64(columnCount) * (qint64(roundCount) + 1));
    return check(XlsReportPageBegin(m_handle, AllPages, FirstPage));
}

bool XlsWriter::PutXlsCell(const char *marker, int column, int row, const QString &text) {
    return PutXlsCell(marker, column, row, QByteArrayView(text.toUtf8()));
}

bool XlsWriter::PutXlsCell(const char *marker, int column, int row, QByteArrayView utf8) {
    // Passed with its length: a value may hold U+0000, and the cell takes it
    // whole. A text too long for the length is far too long for a cell too,
    // and the library refuses its first 2 GiB as such. An empty value may
    // come without any bytes at all, which the library would take for none.
    const auto length =
        static_cast<qint32>(std::min<qsizetype>(utf8.size(), std::numeric_limits<qint32>::max()));
    return check(XlsReportCell(m_handle, marker, column, row)) &&
           check(XlsReportPutValueText(m_handle, utf8.isNull() ? "" : utf8.data(), length));
}

bool XlsWriter::header(int column, const QString &fieldName) {
    return PutXlsCell(HeadMarker, column, 0, fieldName);
}

bool XlsWriter::cell(int round, int column, const QString &text) {
    return PutXlsCell(DataMarker, column, round, text);
}

bool XlsWriter::cellUtf8(int round, int column, QByteArrayView text) {
    return PutXlsCell(DataMarker, column, round, text);
}

bool XlsWriter::finish() {
    const QByteArray outputPath = pathBytes(m_outputPath);
    return check(XlsReportPageEnd(m_handle)) &&
           check(XlsReportOutFile(m_handle, outputPath.constData(), Excel97));
}

} // namespace corvane
