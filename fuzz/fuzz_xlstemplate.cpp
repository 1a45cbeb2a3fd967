// Any bytes as a workbook template, through the report library's nine
// functions as the export calls them: read the template and find its
// markers, write a few cells beside both markers and write the workbook.
// Besides the sanitizers' findings, aborts when the library breaks its own
// promises: a failure is sticky, a failed report has a message, and what it
// writes is a workbook it reads again as a template: the marker cells receive
// their own marker texts back, so the written workbook has its markers in
// the same cells.

#include "XlsReport3.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <glib.h>

using namespace Qt::StringLiterals;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// One folder for the whole run, in memory where the system has one.
const QTemporaryDir &folder() {
    static const QTemporaryDir dir(QDir(u"/dev/shm"_s).exists()
                                       ? u"/dev/shm/corvane-fuzz-XXXXXX"_s
                                       : QDir::tempPath() + u"/corvane-fuzz-XXXXXX"_s);
    return dir;
}

struct Room {
    qint32 columns = 0;
    qint32 rows = 0;
};

// The report's result so far, checked against the sticky rule: once a call
// failed, every later one returns the same failure.
class Report final {
public:
    Report() { check(XlsReportCreate(0, &m_handle) == XlsReportOk && m_handle != 0); }
    ~Report() { check(XlsReportRelease(m_handle) == XlsReportOk); }
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    qint32 handle() const { return m_handle; }
    int result() const { return m_result; }

    void call(int result) {
        if (m_result != XlsReportOk)
            check(result == m_result);
        m_result = result;
        if (result != XlsReportOk)
            check(std::strlen(XlsReportErrorText(m_handle)) > 0);
    }

    // Starts the report on a template; the room from each marker when it
    // has them.
    bool start(const QByteArray &templatePath, Room &head, Room &data) {
        call(XlsReportPutFileName(m_handle, templatePath.constData()));
        call(XlsReportStartFile(m_handle));
        if (m_result != XlsReportOk)
            return false;
        check(XlsReportCellRoom(m_handle, "**head", &head.columns, &head.rows) == XlsReportOk);
        check(XlsReportCellRoom(m_handle, "**data", &data.columns, &data.rows) == XlsReportOk);
        check(head.columns >= 1 && head.rows >= 1 && data.columns >= 1 && data.rows >= 1);
        return true;
    }

private:
    qint32 m_handle = 0;
    int m_result = XlsReportOk;
};

// A marker's cell, from its room to the sheet's edges.
struct Cell {
    qint32 column = 0;
    qint32 row = 0;
    bool operator==(const Cell &) const = default;
};

Cell markerCell(const Room &room) {
    return {256 - room.columns, 65536 - room.rows};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // libgsf warns of every damaged container on stderr; the library reports
    // damage through its results, which is what the target checks.
    g_log_set_default_handler([](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString input = folder().filePath(u"template.xls"_s);
    const QString output = folder().filePath(u"out.xls"_s);
    {
        QFile file(input);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    const QByteArray inputPath = QFile::encodeName(input);
    const QByteArray outputPath = QFile::encodeName(output);

    Room head;
    Room body;
    bool written = false;
    {
        Report report;
        if (!report.start(inputPath, head, body))
            return 0;
        report.call(XlsReportPageBegin(report.handle(), "all", "1"));
        // The marker texts back into the marker cells, and other texts into
        // cells beside them where the sheet has room, never onto a marker.
        const Cell headCell = markerCell(head);
        const Cell dataCell = markerCell(body);
        const auto put = [&](const char *marker, const Room &room, qint32 column, qint32 row,
                             const char *text) {
            if (column >= room.columns || row >= room.rows)
                return;
            const Cell at = markerCell(room);
            const Cell cell{at.column + column, at.row + row};
            if ((column != 0 || row != 0) && (cell == headCell || cell == dataCell))
                return;
            report.call(XlsReportCell(report.handle(), marker, column, row));
            report.call(XlsReportPutValueString(report.handle(), text));
        };
        put("**head", head, 0, 0, "**head");
        put("**data", body, 0, 0, "**data");
        put("**head", head, 1, 0, "見出し");
        put("**data", body, 0, 1, "明細");
        put("**data", body, 1, 2, "");
        report.call(XlsReportPageEnd(report.handle()));
        report.call(XlsReportOutFile(report.handle(), outputPath.constData(), 97));
        written = report.result() == XlsReportOk;
    }
    if (!written)
        return 0;
    // What the library wrote, it reads again, the markers where they were.
    Report again;
    Room headAgain;
    Room bodyAgain;
    check(again.start(outputPath, headAgain, bodyAgain));
    check(headAgain.columns == head.columns && headAgain.rows == head.rows);
    check(bodyAgain.columns == body.columns && bodyAgain.rows == body.rows);
    return 0;
}
