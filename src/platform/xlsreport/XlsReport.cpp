/*
 * Builds one Excel 97 report per handle through plain C-style calls: a template is read, values
 * are placed at offsets from its two markers, and a new file is written. Most calls look up the
 * report by handle and run on it under a guard that turns exhausted memory into an error code. A
 * stage moves forward with the calls, and steps made out of turn are refused. The first recorded
 * failure sticks, so later steps return its code. Values collect in memory as indices into a
 * string pool, and the workbook merges them with the template only when output is requested.
 */
#include "Biff.h"
#include "CompoundFile.h"
#include "StringPool.h"
#include "WholeFileReplacement.h"
#include "Workbook.h"
#include "XlsReport3.h"

#include <QFileInfo>
#include <QMutex>
#include <cstring>
#include <map>
#include <memory>
#include <new>

using namespace Qt::StringLiterals;
using namespace corvane::xls;

namespace {

// Kept as narrow strings because markerCell() compares them byte for byte with the caller's
// argument.
const char *const HeadMarker = "**head";
const char *const DataMarker = "**data";

// Where a report is in its calls; each call may only follow the one before
// it (see the header).
enum class Stage { Created, Named, Started, InPage, PageClosed, Written };

// One report from template to output. The steps that go through expect() fail the report for good
// on a wrong call, while cellRoom() and expectValues() only return a code and leave it usable.
class Report final {
public:
    // Only stores the path; the template is opened in startFile(). Until then a second call simply
    // replaces the path.
    int putFileName(const char *path) {
        if (const int result =
                expect({Stage::Created, Stage::Named}, "XlsReportPutFileName", "XlsReportCreate"))
            return result;
        if (!path)
            return fail(XlsReportBadArgument, u"テンプレートのパスがありません"_s);
        m_templatePath = QString::fromUtf8(path);
        m_stage = Stage::Named;
        return XlsReportOk;
    }

    // Loads the template and leaves the report ready for cells. The stage advances only at the
    // end, and since any failure sticks, a failed start can't be retried on the same report.
    int startFile() {
        if (const int result = expect({Stage::Named}, "XlsReportStartFile", "XlsReportPutFileName"))
            return result;
        if (const Failure failure = m_file.open(m_templatePath); failure.failed())
            return fail(failure);
        if (const Failure failure = m_book.load(m_file.workbookStream(), m_templatePath); failure.failed())
            return fail(failure);
        // Both markers must exist before the dereferences below, even if the caller will only
        // write to one of them.
        for (const char *name : {HeadMarker, DataMarker}) {
            if (!m_book.marker(QString::fromLatin1(name)))
                return fail(XlsReportMarkerMissing,
                            u"テンプレート \"%1\" にマーカー \"%2\" がありません"_s.arg(
                                m_templatePath, QString::fromLatin1(name)));
        }
        m_head = *m_book.marker(u"**head");
        m_data = *m_book.marker(u"**data");
        // Pool indices must agree with the template's string table, so the pool starts after its
        // strings and entries that aren't plain are skipped without renumbering. With three
        // strings of which the second isn't plain, 0 and 2 are seeded and new strings follow from
        // 3.
        const std::vector<SharedString> &strings = m_book.strings();
        m_strings = StringPool(static_cast<quint32>(strings.size()));
        for (quint32 i = 0; i < strings.size(); ++i) {
            if (strings[i].plain)
                m_strings.seed(strings[i].text, i);
        }
        m_stage = Stage::Started;
        return XlsReportOk;
    }

    // How many columns and rows fit from the marker to the sheet's edge, the marker's own cell
    // included: a marker in zero-based column 2 of 256 leaves 254. Template cells that are locked
    // aren't taken into account.
    int cellRoom(const char *marker, qint32 *columns, qint32 *rows) {
        if (failed())
            return m_failure.code;
        // Compares by the order of the Stage enumerators, so a new stage has to be inserted at its
        // place in the sequence.
        if (m_stage < Stage::Started)
            return XlsReportWrongOrder;
        if (!columns || !rows)
            return XlsReportBadArgument;
        const MarkerCell *cell = markerCell(marker);
        if (!cell)
            return XlsReportMarkerMissing;
        *columns = static_cast<qint32>(MaxColumns - cell->column);
        *rows = static_cast<qint32>(MaxRows - cell->row);
        return XlsReportOk;
    }

    // Reserves room ahead of the values, and only on the sheet of the data marker. The count
    // limits nothing: more or fewer values may follow.
    int expectValues(qint64 count) {
        if (failed())
            return m_failure.code;
        if (m_stage < Stage::Started)
            return XlsReportWrongOrder;
        if (count < 0)
            return XlsReportBadArgument;
        // Beyond the cells of a sheet the hint is not believed; distinct
        // strings are fewer still where a sheet is that full.
        constexpr qint64 MostStrings = qint64(1) << 22;
        // Two caps apply. A count of 10,000,000 stays below the 65,536 x 256 = 16,777,216 cells of
        // a sheet and reserves that many cells, but only 4,194,304 strings.
        const qint64 values = std::min<qint64>(count, MaxRows * MaxColumns);
        m_strings.reserve(static_cast<std::size_t>(std::min(values, MostStrings)));
        m_cells[int(m_data.sheet)].reserve(static_cast<std::size_t>(values));
        return XlsReportOk;
    }

    // Accepts a single page: nothing returns the stage to Started, so a second begin on the same
    // report is refused.
    int pageBegin(const char *range, const char *page) {
        if (const int result = expect({Stage::Started}, "XlsReportPageBegin", "XlsReportStartFile"))
            return result;
        if (!range || !page || std::strcmp(range, "all") != 0 || std::strcmp(page, "1") != 0)
            return fail(XlsReportBadArgument, u"ページの指定は \"all\" と \"1\" だけです"_s);
        m_stage = Stage::InPage;
        return XlsReportOk;
    }

    // Selects the cell that the next values go to. Limits and locks are checked here, so
    // putValue() can rely on the stored position.
    int cell(const char *marker, qint32 columnOffset, qint32 rowOffset) {
        if (const int result = expect({Stage::InPage}, "XlsReportCell", "XlsReportPageBegin"))
            return result;
        const MarkerCell *found = markerCell(marker);
        if (!found) {
            return fail(XlsReportMarkerMissing,
                        u"マーカー \"%1\" はありません (使えるのは \"**head\" と \"**data\" です)"_s.arg(
                            marker ? QString::fromUtf8(marker) : QString()));
        }
        // Offsets may be negative, so the sum is taken in signed 64 bits, where it can't wrap.
        // Zero-based row 4 with offset -5 gives -1 and is refused below; row 65,530 with offset 6
        // gives 65,536, one past the last.
        const qint64 row = qint64(found->row) + rowOffset;
        const qint64 column = qint64(found->column) + columnOffset;
        const auto outside = [&](int code, const QString &limit) {
            return fail(
                code, u"マーカー \"%1\" から %2 列右、%3 行下のセルは Excel 97 のシートに収まりません (%4)"_s
                          .arg(QString::fromUtf8(marker))
                          .arg(columnOffset)
                          .arg(rowOffset)
                          .arg(limit));
        };
        if (row < 0 || row >= MaxRows)
            return outside(XlsReportRowLimit, u"最大 65,536 行"_s);
        if (column < 0 || column >= MaxColumns)
            return outside(XlsReportColumnLimit, u"最大 256 列"_s);
        const quint32 key = cellKey(quint32(row), quint32(column));
        if (m_book.isLocked(found->sheet, key)) {
            return fail(
                XlsReportCellLocked,
                u"テンプレート \"%1\" のセル %2 は共有数式・配列数式・データテーブルの一部なので書き込めません"_s
                    .arg(m_templatePath, m_book.cellName(found->sheet, quint32(row), quint32(column))));
        }
        // The new cell takes the marker's format, not that of the template cell it lands on.
        m_current = {key, static_cast<quint32>(found->sheet), found->xf};
        m_hasCurrent = true;
        return XlsReportOk;
    }

    // Appends a value for the selected cell; `function` is the public name used in messages. The
    // selection stays in force, so a second value without a new cell() goes to the same place and
    // replaces the first when the cells are merged.
    int putValue(const char *function, const char *value, qint64 length) {
        if (const int result = expect({Stage::InPage}, function, "XlsReportPageBegin"))
            return result;
        if (!m_hasCurrent)
            return fail(XlsReportWrongOrder,
                        u"%1 の前に XlsReportCell を呼んでください"_s.arg(QString::fromLatin1(function)));
        if (!value || length < 0)
            return fail(XlsReportBadArgument, u"値がありません"_s);
        // Starts as an empty cell. A zero length keeps it so, and it is still recorded, which lets
        // an empty value override an earlier one at the same place.
        NewCell cell{m_current.key, NoString, m_current.xf};
        if (length > 0) {
            // Staging comes before adding so that the limit is checked on the converted text
            // rather than on the byte length, and a text that is too long never gets an index.
            const PoolText text = m_strings.stage(QByteArrayView(value, length));
            if (text.size() > MaxCellText) {
                return fail(
                    XlsReportTextTooLong,
                    u"値が長すぎます (%L1 文字): Excel 97 のセルには最大 32,767 文字までしか入りません"_s.arg(
                        text.size()));
            }
            cell.string = m_strings.addStaged();
        }
        m_cells[int(m_current.sheet)].push_back(cell);
        return XlsReportOk;
    }

    int pageEnd() {
        if (const int result = expect({Stage::InPage}, "XlsReportPageEnd", "XlsReportPageBegin"))
            return result;
        m_stage = Stage::PageClosed;
        return XlsReportOk;
    }

    // May be called again once written, for example for a second path. fill() leaves m_cells
    // sorted and without duplicates, which is still valid input for the next call.
    int outFile(const char *path, qint32 format) {
        if (const int result =
                expect({Stage::PageClosed, Stage::Written}, "XlsReportOutFile", "XlsReportPageEnd"))
            return result;
        if (!path)
            return fail(XlsReportBadArgument, u"出力ファイルのパスがありません"_s);
        if (format != 97)
            return fail(XlsReportBadArgument, u"出力形式 %1 は書けません (97 だけです)"_s.arg(format));
        const QString target = QFileInfo(QString::fromUtf8(path)).absoluteFilePath();
        QByteArray stream;
        if (const Failure failure = m_book.fill(m_strings, m_cells, stream); failure.failed())
            return fail(failure);
        if (const std::optional<QString> why = writeWorkbook(target, stream))
            return fail(XlsReportOutputUnwritable,
                        u"出力ファイル \"%1\" に書き込めません: %2"_s.arg(target, *why));
        m_stage = Stage::Written;
        return XlsReportOk;
    }

    bool failed() const { return m_failure.failed(); }
    const char *errorText() const { return m_errorText.constData(); }

    // Keeps the first failure and its text. A later one is dropped and the caller gets the first
    // code back, so the error text always matches the code returned here.
    int fail(const Failure &failure) {
        if (!failed()) {
            m_failure = failure;
            m_errorText = failure.message.toUtf8();
        }
        return m_failure.code;
    }
    int fail(int code, const QString &message) { return fail(Failure{code, message}); }

private:
    // The template's compound file with `stream` as its workbook, whole or
    // not at all at `target`; why it could not be written.
    std::optional<QString> writeWorkbook(const QString &target, const QByteArray &stream) const {
        corvane::files::WholeFileReplacement file(target);
        std::optional<corvane::files::ReplacementFailure> failed = file.open();
        if (!failed) {
            // Returning early skips commit(), so a partly written stream doesn't replace the
            // target.
            if (std::optional<QString> why = m_file.write(stream, file.stream()))
                return why;
            failed = file.commit();
        }
        if (failed)
            return qt_error_string(failed->error);
        return std::nullopt;
    }

    // The report's failure when it has one; XlsReportWrongOrder when the
    // report is not in one of `stages`; 0 otherwise.
    int expect(std::initializer_list<Stage> stages, const char *function, const char *after) {
        // Checked before the stage, so calls following a failure report its cause rather than a
        // wrong order.
        if (failed())
            return m_failure.code;
        if (std::find(stages.begin(), stages.end(), m_stage) != stages.end())
            return XlsReportOk;
        return fail(XlsReportWrongOrder, u"%1 は今は呼べません (%2 の後に呼んでください)"_s.arg(
                                             QString::fromLatin1(function), QString::fromLatin1(after)));
    }

    // The match is exact, including case. Before startFile() has run the cells hold no position,
    // so callers check the stage first.
    const MarkerCell *markerCell(const char *marker) const {
        if (!marker)
            return nullptr;
        if (std::strcmp(marker, HeadMarker) == 0)
            return &m_head;
        if (std::strcmp(marker, DataMarker) == 0)
            return &m_data;
        return nullptr;
    }

    Stage m_stage = Stage::Created;
    Failure m_failure;
    QByteArray m_errorText = QByteArray("");
    QString m_templatePath;
    // Kept after loading because the output is this compound file with its workbook stream
    // exchanged.
    CompoundFile m_file;
    Workbook m_book;
    MarkerCell m_head;
    MarkerCell m_data;

    StringPool m_strings;
    SheetCells m_cells;
    // The cell chosen by cell(), meaningful only once m_hasCurrent is set.
    struct Current {
        quint32 key = 0;
        quint32 sheet = 0;
        quint16 xf = 0;
    } m_current;
    bool m_hasCurrent = false;
};

// The reports alive in this process, by handle.
class Reports final {
public:
    // Created on first use; reports that were never released are destroyed with it at process
    // exit.
    static Reports &instance() {
        static Reports reports;
        return reports;
    }

    // Handles are positive: the first is 1, and after the largest qint32 the count restarts at 1,
    // passing over handles still in use.
    qint32 add() {
        const QMutexLocker locker(&m_mutex);
        do {
            m_next = m_next == std::numeric_limits<qint32>::max() ? 1 : m_next + 1;
        } while (m_reports.count(m_next));
        m_reports.emplace(m_next, std::make_unique<Report>());
        return m_next;
    }

    // The lock guards the map, not the report. The pointer is used after the lock is gone and is
    // valid until remove() takes the handle, so a release must not overlap another call on the
    // same handle.
    Report *find(qint32 handle) {
        const QMutexLocker locker(&m_mutex);
        const auto it = m_reports.find(handle);
        return it == m_reports.end() ? nullptr : it->second.get();
    }

    bool remove(qint32 handle) {
        std::unique_ptr<Report> report;
        {
            const QMutexLocker locker(&m_mutex);
            const auto it = m_reports.find(handle);
            if (it == m_reports.end())
                return false;
            // Moved out so that erasing the entry doesn't destroy a possibly large report while
            // other threads wait for the map.
            report = std::move(it->second);
            m_reports.erase(it);
        }
        return true; // freed here, outside the lock
    }

private:
    QMutex m_mutex;
    std::map<qint32, std::unique_ptr<Report>> m_reports;
    qint32 m_next = 0;
};

// Runs one call on the report; memory running out fails the report instead
// of leaving this layer as an exception.
template <typename Call> int onReport(qint32 handle, const Call &call) {
    Report *report = Reports::instance().find(handle);
    if (!report)
        return XlsReportBadHandle;
    try {
        return call(*report);
    } catch (const std::bad_alloc &) {
        return report->fail(XlsReportOutOfMemory, u"メモリが足りません"_s);
    }
}

} // namespace

int XlsReportCreate(quintptr windowHandle, qint32 *handle) {
    Q_UNUSED(windowHandle);
    if (!handle)
        return XlsReportBadArgument;
    // No report exists yet to hold a failure, so only the code is returned, and *handle stays
    // untouched when memory runs out.
    try {
        *handle = Reports::instance().add();
    } catch (const std::bad_alloc &) {
        return XlsReportOutOfMemory;
    }
    return XlsReportOk;
}

int XlsReportPutFileName(qint32 handle, const char *templatePath) {
    return onReport(handle, [&](Report &report) { return report.putFileName(templatePath); });
}

int XlsReportStartFile(qint32 handle) {
    return onReport(handle, [&](Report &report) { return report.startFile(); });
}

int XlsReportCellRoom(qint32 handle, const char *marker, qint32 *columns, qint32 *rows) {
    return onReport(handle, [&](Report &report) { return report.cellRoom(marker, columns, rows); });
}

int XlsReportExpectValues(qint32 handle, qint64 count) {
    return onReport(handle, [&](Report &report) { return report.expectValues(count); });
}

int XlsReportPageBegin(qint32 handle, const char *range, const char *page) {
    return onReport(handle, [&](Report &report) { return report.pageBegin(range, page); });
}

int XlsReportCell(qint32 handle, const char *marker, qint32 columnOffset, qint32 rowOffset) {
    return onReport(handle, [&](Report &report) { return report.cell(marker, columnOffset, rowOffset); });
}

int XlsReportPutValueString(qint32 handle, const char *value) {
    return onReport(handle, [&](Report &report) {
        // strlen must not see a null pointer; null goes on with length 0 and putValue() refuses
        // it.
        return report.putValue("XlsReportPutValueString", value, value ? qint64(std::strlen(value)) : 0);
    });
}

// `length` counts bytes, not characters, and the value needs no terminating zero.
int XlsReportPutValueText(qint32 handle, const char *value, qint32 length) {
    return onReport(handle,
                    [&](Report &report) { return report.putValue("XlsReportPutValueText", value, length); });
}

int XlsReportPageEnd(qint32 handle) {
    return onReport(handle, [&](Report &report) { return report.pageEnd(); });
}

int XlsReportOutFile(qint32 handle, const char *outputPath, qint32 format) {
    return onReport(handle, [&](Report &report) { return report.outFile(outputPath, format); });
}

int XlsReportRelease(qint32 handle) {
    return Reports::instance().remove(handle) ? XlsReportOk : XlsReportBadHandle;
}

// The text belongs to the report and lasts until its release. For an unknown handle it sits in a
// buffer per thread, which the next such call on that thread overwrites.
const char *XlsReportErrorText(qint32 handle) {
    if (const Report *report = Reports::instance().find(handle))
        return report->errorText();
    thread_local QByteArray unknown;
    unknown = u"レポートのハンドル %1 はありません"_s.arg(handle).toUtf8();
    return unknown.constData();
}
