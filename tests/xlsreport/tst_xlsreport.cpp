// The report layer end to end, through its functions as the export calls
// them: every output is read back with xlrd (values, cell types, formats,
// the template's other cells) and Gnumeric (which must not complain), and
// passes the structural checker.
#include "BiffChecker.h"
#include "FaultInjection.h"
#include "TestFiles.h"
#include "XlsFiles.h"
#include "XlsReport3.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <climits>
#include <functional>
#include <limits>
#include <memory>

using namespace corvane;
using namespace corvane::test;
using namespace Qt::StringLiterals;

namespace {

// One cell written: XlsReportCell, then XlsReportPutValueString, or
// XlsReportPutValueText for a value that holds a zero byte.
struct Write {
    // The marker's text as it stands in the template, "**head" or "**data" in the cases that are
    // to succeed.
    QByteArray marker;
    // Column and row are offsets from the marker's cell, not places in the sheet. They may be
    // negative, which the refusal cases use.
    qint32 column = 0;
    qint32 row = 0;
    // UTF-8, as the report functions take it.
    QByteArray value;
};
using Writes = QList<Write>;

// The header to "**head", each row to "**data", as the export writes them.
Writes table(const QList<QByteArray> &header, const QList<QList<QByteArray>> &rows) {
    // Offsets count from zero for each marker. A header {"id", "name"} and one row {"1", "Alice"}
    // give "**head" (0, 0) and (1, 0), then "**data" (0, 0) and (1, 0).
    Writes writes;
    for (qsizetype c = 0; c < header.size(); ++c)
        writes << Write{"**head", qint32(c), 0, header[c]};
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Each row's own length counts, so rows may be shorter or longer than the header.
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            writes << Write{"**data", qint32(c), qint32(r), rows[r][c]};
    }
    return writes;
}

// Each text holds its row and column, so no two data cells are alike and the string table grows
// with the cell count: row 3 of two columns is "row 3.0" and "行 3.1". The header has two columns
// whatever `columns` is.
Writes numberedRows(int rows, int columns) {
    QList<QList<QByteArray>> values;
    for (int r = 0; r < rows; ++r) {
        QList<QByteArray> row;
        for (int c = 0; c < columns; ++c)
            row << (c % 2 ? "行 " : "row ") + QByteArray::number(r) + "." + QByteArray::number(c);
        values << row;
    }
    return table({"id", "名前"}, values);
}

// Texts of one byte a character (ASCII, Latin-1) and of two (Japanese),
// long enough and of so many lengths that they fill the string table's
// records exactly, end one byte short of them and go on across them in
// every mix.
Writes mixedWidths() {
    const QList<int> lengths = {1, 100, 4109, 4110, 4111, 8213, 8220, 8221, 8222, 8223, 9000, 20000};
    QList<QList<QByteArray>> rows;
    // Goes through the lengths twice, with a different shift for each column so that lengths meet
    // in changing combinations. Row 0 has 1 "a" and its number, 8213 "é", 8221 "日", and 4110 / 2 =
    // 2055 "ÿ" before "x本". Row 12 repeats row 0 except for the number in the first column, so the
    // table meets repeated long texts too. The "本" at the end forces two bytes a character on a
    // text that would otherwise need one.
    for (qsizetype r = 0; r < lengths.size() * 2; ++r) {
        const auto length = [&](qsizetype shift) { return lengths[(r + shift) % lengths.size()]; };
        rows << QList<QByteArray>{QByteArray(length(0), 'a') + QByteArray::number(r),
                                  u"é"_s.repeated(length(5)).toUtf8(), u"日"_s.repeated(length(7)).toUtf8(),
                                  u"ÿ"_s.repeated(length(3) / 2).toUtf8() + "x" + u"本"_s.toUtf8()};
    }
    return table({"ascii", "latin-1", "日本語", "mixed"}, rows);
}

// In the order in which runReport adds to Run::results; the index of a result there is the index
// of its name here, so the two must change together.
const char *const Steps[] = {"create", "file name", "start", "page begin", "cells", "page end", "out file"};

// What one report did: the result of each step (the cells' first failure, or
// 0), the first failure and its message.
struct Run {
    // One entry for each name in Steps; all the cell writes together make one entry.
    QList<int> results;
    int failure = XlsReportOk;
    QString failedStep;
    QString message;
    // Still open when runReport returns; the caller releases it.
    qint32 handle = 0;
};

// Makes every call even after one has failed, so that a caller can check that the later calls
// return the same failure. Releasing the handle is left to the caller, who may want to make more
// calls on it first.
Run runReport(const QString &templatePath, const QString &output, const Writes &writes, qint32 format = 97) {
    Run run;
    // Named byte arrays keep the paths' bytes alive while the calls use pointers into them.
    const QByteArray templateBytes = templatePath.toUtf8();
    const QByteArray outputBytes = output.toUtf8();
    run.results << XlsReportCreate(0, &run.handle);
    const qint32 h = run.handle;
    run.results << XlsReportPutFileName(h, templateBytes.constData());
    run.results << XlsReportStartFile(h);
    run.results << XlsReportPageBegin(h, "all", "1");
    int cells = XlsReportOk;
    // Thousands of calls are folded into one result: the first code other than XlsReportOk stays,
    // and the loop goes on.
    for (const Write &write : writes) {
        const int cell = XlsReportCell(h, write.marker.constData(), write.column, write.row);
        // A plain C string would end at the first zero byte: "a\0b" would arrive as "a". Such a
        // value goes with its length, here 3.
        const int value = write.value.contains('\0')
                              ? XlsReportPutValueText(h, write.value.constData(), qint32(write.value.size()))
                              : XlsReportPutValueString(h, write.value.constData());
        // When both calls for a cell fail, the code of XlsReportCell counts, since it came first.
        if (cells == XlsReportOk)
            cells = cell != XlsReportOk ? cell : value;
    }
    run.results << cells;
    run.results << XlsReportPageEnd(h);
    run.results << XlsReportOutFile(h, outputBytes.constData(), format);
    // A failure at "start" is found at index 2, although the entries behind it hold failures as
    // well.
    for (qsizetype i = 0; i < run.results.size(); ++i) {
        if (run.results[i] != XlsReportOk) {
            run.failure = run.results[i];
            run.failedStep = QString::fromLatin1(Steps[i]);
            break;
        }
    }
    // Read while the handle is still open, and copied into a QString, so it can be used after the
    // release.
    run.message = QString::fromUtf8(XlsReportErrorText(h));
    return run;
}

// A marker's place in the template, counted from zero, and the format its cells take. Sheet -1
// stands for no place, and a lookup of an absent marker in the hash gives just that, so callers
// check that the marker is there before they index the sheets with it.
struct Marker {
    int sheet = -1;
    int row = 0;
    int column = 0;
    int xf = -1;
};

// The markers as xlrd sees the template: the first cell with the text, by
// sheet, row and column.
QHash<QByteArray, Marker> markersOf(const QList<XlsSheet> &sheets) {
    QHash<QByteArray, Marker> markers;
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        // The map is ordered by row, then column, so the first match on a sheet is the topmost,
        // and the leftmost within its row. Later cells with the same text are passed over and stay
        // ordinary cells of the template.
        for (auto it = sheets[s].cells.cbegin(); it != sheets[s].cells.cend(); ++it) {
            const QByteArray text = it->value.toString().toUtf8();
            if ((text == "**head" || text == "**data") && !markers.contains(text))
                markers.insert(text, {int(s), it.key().first, it.key().second, it->xf});
        }
    }
    return markers;
}

// Every LABELSST cell turned into a LABEL cell with the same text, as older
// writers put text; with `dropTable`, the string table goes too (and the
// sheets' positions move back with it).
void labelsForSharedStrings(QByteArray &stream, bool dropTable) {
    // Meant for a small template with one sheet: string indexes below 256, short Latin-1 texts and
    // a string table in a single record. The new records are longer than the old ones, which would
    // shift any later sheet, and the sheet positions are not corrected for that.
    const std::vector<BiffRecord> records = biffRecords(stream);
    QStringList problems;
    SstContent table;
    BiffRecord sst;
    for (const BiffRecord &r : records) {
        if (r.type == 0x00FC) {
            sst = r;
            // A record's offset is that of its four-byte header, and its size counts the body
            // alone, hence the 4 added here and the offset + 4 below.
            table = decodeSst(stream.mid(r.offset, 4 + r.size), problems);
        }
    }
    // From the end, so that the offsets of the records still to change hold.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        if (r->type != 0x00FD)
            continue;
        // A LABELSST record is 14 bytes: the header, then row, column and format of two bytes
        // each, then a four-byte string index. The index starts at byte 10, and its low byte alone
        // is read.
        const QByteArray text = table.strings.value(qsizetype(quint8(stream[r->offset + 10]))).toLatin1();
        // Row, column and format open both kinds of record in the same layout, so these six bytes
        // are taken over as they are.
        QByteArray data = stream.mid(r->offset + 4, 6);
        // The character count in two bytes, then a flag byte of 0 for one byte a character, then
        // the text. "**head" becomes 06 00 00 and its six letters.
        data += char(text.size()) + QByteArray(1, '\0') + QByteArray(1, '\0') + text;
        // Type 0x0204 with the low byte first, then the body's length, whose high byte is fixed at
        // zero. For "**head" the body is 6 + 3 + 6 = 15 bytes, so the record takes 19 bytes in
        // place of 14. The body must stay below 256 bytes, which leaves 246 for the text.
        QByteArray label = QByteArray("\x04\x02", 2) + char(data.size()) + QByteArray(1, '\0') + data;
        stream.replace(r->offset, 14, label);
    }
    if (!dropTable)
        return;
    // The header goes with the body; what is removed here is also the distance by which everything
    // behind it moves.
    const qsizetype removed = 4 + sst.size;
    stream.remove(sst.offset, removed);
    // The records are read again because the removal has moved those behind the table. The changes
    // in the loop keep all lengths, so these offsets hold to the end.
    for (const BiffRecord &r : biffRecords(stream)) {
        if (r.type != 0x0085)
            continue;
        char *position = stream.data() + r.offset + 4;
        // A BOUNDSHEET body begins with the sheet's position in the stream, low byte first. The
        // two low bytes are enough for a stream below 65,536 bytes. With 0x40 bytes removed,
        // 0x0B20 becomes 0x0AE0, written as E0 0A.
        const quint32 value = quint32(quint8(position[0])) | quint32(quint8(position[1])) << 8;
        position[0] = char((value - removed) & 0xFF);
        position[1] = char((value - removed) >> 8);
    }
}

// A place without a cell reads as "nothing", apart from a formatted empty cell, which shows its
// type and format. Texts are cut at 40 characters, since a cell may hold 32,767.
QString describe(const QMap<CellPlace, XlsCell> &cells, const CellPlace &place) {
    if (!cells.contains(place))
        return u"nothing"_s;
    const XlsCell &cell = cells[place];
    return u"type %1 xf %2 \"%3\""_s.arg(cell.type).arg(cell.xf).arg(cell.value.toString().left(40));
}

} // namespace

// Lets QFETCH carry the list in a QVariant. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Writes)

class TestXlsReport final : public QObject {
    Q_OBJECT

    QTemporaryDir m_made; // templates made here from others
    // Renewed by init() before each test function and each data row; the old folder is deleted
    // with its files, so no case sees the output of another.
    std::unique_ptr<QTemporaryDir> m_dir;
    // From the names the data rows use to file paths, filled by initTestCase.
    QHash<QString, QString> m_templates;
    // What xlrd read from each template, kept because a read starts a Python process and many
    // cases share a template.
    QHash<QString, QList<XlsSheet>> m_templateCells;

    // A name that is not registered comes back unchanged and is then taken as a path.
    QString templatePath(const QString &name) const { return m_templates.value(name, name); }

    // Another template: the workbook stream of `from`, changed, under the
    // stream name given.
    void makeTemplate(const QString &name, const QString &from, const QString &streamName,
                      const std::function<void(QByteArray &)> &change) {
        // `from` must be registered already. A failed check returns from this helper alone and
        // initTestCase goes on, but the failure is recorded, and QtTest then runs none of the test
        // functions.
        QString why;
        QByteArray stream = readWorkbookStream(m_templates[from], &why);
        QVERIFY2(!stream.isEmpty(), qPrintable(why));
        change(stream);
        const QString path = m_made.filePath(name + u".xls"_s);
        QVERIFY(writeCompoundFile(path, streamName, stream));
        m_templates.insert(name, path);
    }

    // The reference points into the cache. Reading another template may move the entries, so take
    // what is needed before asking for a second name.
    const QList<XlsSheet> &templateCells(const QString &name) {
        if (!m_templateCells.contains(name)) {
            QList<XlsSheet> sheets;
            const QString why = readWithXlrd(templatePath(name), sheets);
            // The check macros return without a value and so cannot be used in this function. The
            // empty list is cached as well, and the caller's check for the markers then fails.
            if (!why.isEmpty())
                qWarning("%s", qPrintable(why));
            m_templateCells.insert(name, sheets);
        }
        return m_templateCells[name];
    }

    // No file of the report's is left in the output folder but `kept`.
    void checkFolderHolds(const QStringList &kept) {
        // Hidden entries count too, so a temporary file with a leading dot would be noticed. The
        // comparison depends on the order, by name. A mismatch returns from this helper alone,
        // which is why callers make it their last check.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), kept);
    }

private slots:
    void initTestCase() {
        // Real files are registered first and checked for existence, then the changed copies are
        // made from them. The names that stand for unusable paths come last, because they would
        // not pass the checks made on the others.
        QVERIFY(m_made.isValid());
        const QString built = QStringLiteral(CORVANE_TEST_TEMPLATES);
        const QString committed = QStringLiteral(CORVANE_COMMITTED_TEMPLATES);
        m_templates = {
            {u"corvane"_s, QStringLiteral(CORVANE_TEMPLATE_FILE)},
            {u"libreoffice"_s, committed + u"/libreoffice.xls"_s},
            {u"gnumeric"_s, committed + u"/gnumeric.xls"_s},
        };
        for (const QString &name :
             {u"two-sheets"_s, u"split-sheets"_s, u"no-data"_s, u"no-head"_s, u"far"_s, u"many-strings"_s})
            m_templates.insert(name, built + u'/' + name + u".xls"_s);
        for (const QString &path : std::as_const(m_templates))
            QVERIFY2(QFile::exists(path), qPrintable(path));

        // Leaves the stream as it is: in the next two templates only the stream's name differs.
        const auto keep = [](QByteArray &) {};
        makeTemplate(u"uppercase"_s, u"corvane"_s, u"WORKBOOK"_s, keep);
        makeTemplate(u"book-only"_s, u"corvane"_s, u"Book"_s, keep);
        makeTemplate(u"biff5"_s, u"corvane"_s, u"Workbook"_s, [](QByteArray &s) {
            // Bytes 4 and 5 are the version at the start of the first BOF's body, low byte first.
            // This turns 0x0600 (Excel 97) into 0x0500 while the stream is still called Workbook.
            s[4] = 0x00;
            s[5] = 0x05;
        });
        // Cut inside the sheet's last records (xlwt pads the stream with zeros).
        makeTemplate(u"truncated"_s, u"corvane"_s, u"Workbook"_s, [](QByteArray &s) {
            qsizetype end = 0;
            // The globals and the sheet each end with an EOF record; the last one found is the
            // sheet's. Cutting ten bytes before it damages real records, where a cut at the end of
            // the stream might take nothing but padding.
            for (const BiffRecord &r : biffRecords(s)) {
                if (r.type == 0x000A)
                    end = r.offset;
            }
            s.truncate(end - 10);
        });
        // FILEPASS right after the globals' BOF.
        makeTemplate(u"encrypted"_s, u"corvane"_s, u"Workbook"_s, [](QByteArray &s) {
            // The BOF record takes 20 bytes, 4 of header and 16 of body. The ten bytes put in are
            // a complete record of type 0x002F with a six-byte body. The sheet positions are not
            // moved along, so this template serves for refusal only.
            s.insert(20, QByteArray("\x2F\x00\x06\x00\x00\x00\x01\x02\x03\x04", 10));
        });
        makeTemplate(u"labels"_s, u"corvane"_s, u"Workbook"_s,
                     [](QByteArray &s) { labelsForSharedStrings(s, false); });
        makeTemplate(u"no string table"_s, u"corvane"_s, u"Workbook"_s,
                     [](QByteArray &s) { labelsForSharedStrings(s, true); });
        // Makes sure that the change took effect; with shared strings left in it, the template
        // would repeat the ordinary case under another name.
        for (const BiffRecord &r : biffRecords(readWorkbookStream(m_templates[u"no string table"_s])))
            QVERIFY(r.type != 0x00FC && r.type != 0x00FD);
        // The formula in 対象!H7 turned into a member of a shared formula.
        makeTemplate(u"locked"_s, u"two-sheets"_s, u"Workbook"_s, [](QByteArray &s) {
            // Row 6 and column 7, counted from zero, are H7. A FORMULA body has 20 bytes of fixed
            // fields and a two-byte length before its first token, so the token is at body offset
            // 22; 0x01 there refers to a shared formula. One byte is replaced, so all offsets stay
            // valid.
            for (const BiffRecord &r : biffRecords(s)) {
                if (r.type == 0x0006 && s[r.offset + 4] == 6 && s[r.offset + 6] == 7)
                    s[r.offset + 4 + 22] = 0x01;
            }
        });
        // The extension says .xls, so a refusal has to come from the content.
        const QString text = m_made.filePath(u"text.xls"_s);
        writeBytes(text, "id,name\r\n1,a\r\n");
        m_templates.insert(u"not OLE2"_s, text);
        m_templates.insert(u"folder"_s, m_made.path());
        // The folder "nowhere" is not made, so both the file and its folder are absent.
        m_templates.insert(u"missing"_s, m_made.filePath(u"nowhere/corvane.xls"_s));
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void fillsTemplates_data() {
        // Each row names a template and the cells to write. fillsTemplates works out the expected
        // workbook from these two, so a new case needs no list of results.
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<Writes>("writes");

        QTest::newRow("header and two rows")
            << u"corvane"_s << table({"id", "name", "memo"}, {{"1", "Alice", "x"}, {"2", "Bob", "y"}});
        QTest::newRow("zero rows: the data marker is left empty")
            << u"corvane"_s << table({"id", "name"}, {});
        QTest::newRow("nothing written: both markers left empty") << u"corvane"_s << Writes{};
        // Covers one and two bytes a character in the string table, and characters outside the
        // BMP, which take two UTF-16 units each.
        QTest::newRow("Japanese, emoji, Latin-1, euro")
            << u"corvane"_s
            << table({"名前", "メモ"},
                     {{"日本語のテキスト", "😀 絵文字 🎉"}, {"é à ÿ", "€100"}, {"𠮷野家", "ｶﾀｶﾅ"}});
        QTest::newRow("texts that look like numbers or formulas stay texts")
            << u"corvane"_s
            << table({"a"}, {{"=1+1"}, {"00123"}, {"1e5"}, {"-0"}, {" 12 "}, {"TRUE"}, {"#N/A"}});
        QTest::newRow("empty values: empty cells in the marker's format")
            << u"corvane"_s << table({"", "b", ""}, {{"", "x", ""}, {"y", "", "z"}});
        // The title is already in the template's string table, and the two data texts equal the
        // markers. Written values must come out as plain texts and not be taken for markers.
        QTest::newRow("texts of the template's own")
            << u"corvane"_s << table({"Corvane 出力"}, {{"**data"}, {"**head"}});
        QTest::newRow("a cell written twice keeps the last value")
            << u"corvane"_s
            << Writes{{"**data", 0, 0, "first"}, {"**data", 1, 0, "other"}, {"**data", 0, 0, "second"}};
        // "**head" stands in A3 and "**data" in A4, so row 1 of the first is row 0 of the second.
        // A4 gets "from head" and then "from data"; B4 gets "data" and then "head again".
        QTest::newRow("head cells over data cells: the later write wins")
            << u"corvane"_s
            << Writes{{"**head", 0, 1, "from head"},
                      {"**data", 0, 0, "from data"},
                      {"**data", 1, 0, "data"},
                      {"**head", 1, 1, "head again"}};
        // Rows and columns go down as well as up here, while the file needs its cells in order.
        // From A4, the first write lands in row 3003, column 200, counted from zero.
        QTest::newRow("cells out of order, far from the marker")
            << u"corvane"_s
            << Writes{{"**data", 200, 3000, "far"}, {"**data", 3, 40, "b"}, {"**data", 2, 0, "a"}};
        // The lengths are given because a literal alone would end at its first zero byte. "id",
        // the zero and two characters of three bytes each make 2 + 1 + 6 = 9.
        QTest::newRow("zero bytes inside, before and after a value: every character kept")
            << u"corvane"_s
            << table({QByteArray("id\0名前", 9)},
                     {{QByteArray("a\0b", 3), QByteArray("\0", 1)}, {QByteArray("\0\0x\0", 4), "y"}});
        // The longest text a cell takes, once with two bytes a character (16,383 * 2 + 1 = 32,767)
        // and once with one.
        QTest::newRow("32,767 characters in one cell")
            << u"corvane"_s
            << table({"long"}, {{u"長い"_s.repeated(16383).toUtf8() + "x"}, {QByteArray(32767, 'a')}});
        QTest::newRow("20,000 rows: the string table over many records")
            << u"corvane"_s << numberedRows(20000, 1);
        QTest::newRow("one-byte and Japanese texts across CONTINUE records") << u"corvane"_s << mixedWidths();
        QTest::newRow("markers in LABEL cells") << u"labels"_s << table({"h"}, {{"1"}, {"2"}});
        QTest::newRow("no string table in the template")
            << u"no string table"_s << table({"h"}, {{"1"}, {"2"}});
        QTest::newRow("WORKBOOK in capitals") << u"uppercase"_s << table({"h"}, {{"d"}});
        QTest::newRow("LibreOffice: markers on the second sheet")
            << u"libreoffice"_s
            << table({"id", "品名", "数量"}, {{"1", "りんご", "3"}, {"2", "みかん", "10"}});
        QTest::newRow("Gnumeric: rich-text head, a second data marker kept")
            << u"gnumeric"_s << table({"列1", "列2"}, {{"a", "b"}, {"c", "d"}, {"e", "f"}});
        QTest::newRow("xlwt, two sheets: the first markers win")
            << u"two-sheets"_s << table({"x", "y"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}});
        QTest::newRow("head and data on different sheets")
            << u"split-sheets"_s << table({"h1", "h2"}, {{"d1", "d2"}});
        QTest::newRow("a template table of several records") << u"many-strings"_s << numberedRows(300, 3);
        // "**head" has room for 3 columns and "**data" for 3 rows, so offset 2 is the last in each
        // case: column 255 and row 65,535, counted from zero.
        QTest::newRow("the last row and column")
            << u"far"_s << Writes{{"**head", 2, 0, "last column"}, {"**data", 0, 2, "last row"}};
    }

    void fillsTemplates() {
        QFETCH(QString, templateName);
        QFETCH(Writes, writes);
        // A name outside ASCII, so each case also checks that the output path is taken as UTF-8.
        const QString output = m_dir->filePath(u"出力.xls"_s);
        const Run run = runReport(templatePath(templateName), output, writes);
        QVERIFY2(run.failure == XlsReportOk, qPrintable(run.failedStep + u": "_s + run.message));
        QCOMPARE(run.message, QString());
        // Released before anything is read back: the file must be complete without the report.
        QCOMPARE(XlsReportRelease(run.handle), XlsReportOk);

        // What xlrd must find: the template's cells, the markers emptied, the
        // written cells as texts in their marker's format.
        const QList<XlsSheet> &before = templateCells(templateName);
        // Checked before any use, because an absent marker would have the sheet index -1.
        const QHash<QByteArray, Marker> markers = markersOf(before);
        QVERIFY(markers.contains("**head") && markers.contains("**data"));
        QList<XlsSheet> expected = before;
        // The markers are emptied before the writes are applied. In the other order, a value
        // written at offset (0, 0) would be wiped out again.
        for (const Marker &marker : markers)
            expected[marker.sheet].cells[{marker.row, marker.column}] = {XlrdBlank, u""_s, marker.xf};
        // Applied in the order of the calls, so the last write to a cell stays. The format is the
        // marker's, even where the template's own cell had another. For "**data" in A4, offset
        // column 1, row 1 gives B5.
        for (const Write &write : writes) {
            const Marker &marker = markers[write.marker];
            const QString text = QString::fromUtf8(write.value);
            expected[marker.sheet].cells[{marker.row + write.row, marker.column + write.column}] = {
                text.isEmpty() ? XlrdBlank : XlrdText, text, marker.xf};
        }
        QList<XlsSheet> after;
        const QString why = readWithXlrd(output, after);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(after.size(), expected.size());
        for (qsizetype s = 0; s < after.size(); ++s) {
            QCOMPARE(after[s].name, expected[s].name);
            // The message is made only for a difference: the large cases
            // have tens of thousands of cells.
            for (const QMap<CellPlace, XlsCell> *cells : {&after[s].cells, &expected[s].cells}) {
                // Both maps are walked so that a cell found in just one of them is noticed. For a
                // place without a cell, value() gives type XlrdEmpty and format -1, which differs
                // from a formatted empty cell.
                for (auto it = cells->cbegin(); it != cells->cend(); ++it) {
                    const CellPlace &place = it.key();
                    if (after[s].cells.value(place) == expected[s].cells.value(place))
                        continue;
                    QFAIL(qPrintable(u"%1 R%2C%3: read %4, expected %5"_s.arg(after[s].name)
                                         .arg(place.first)
                                         .arg(place.second)
                                         .arg(describe(after[s].cells, place))
                                         .arg(describe(expected[s].cells, place))));
                }
            }
        }

        const QByteArray stream = readWorkbookStream(output);
        // Structural damage that both readers would put up with is looked for here.
        const QStringList problems = checkWorkbookStream(stream);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // Every other stream and storage comes along; only a Book stream
        // (the Excel 95 copy of the template) is left out.
        QStringList entries = compoundFileEntries(templatePath(templateName));
        // The lists are compared in order and with the names as spelled, so a template with
        // WORKBOOK in capitals must give an output with the same name.
        entries.removeAll(u"Book"_s);
        QCOMPARE(compoundFileEntries(output), entries);

        // The checks with xlrd and on the structure have passed by now; the case is then marked as
        // skipped for the Gnumeric part.
        if (!haveSsconvert())
            QSKIP("ssconvert (Gnumeric) is not installed");
        QList<QList<QStringList>> gnumeric;
        const QString complaint = readWithGnumeric(output, gnumeric);
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        QCOMPARE(gnumeric.size(), expected.size());
        // Gnumeric's CSV starts at the first row and column that hold a
        // value; empty cells, formatted or not, do not count.
        QList<CellPlace> origins;
        // Row and column are found apart from each other: values in B5 and D2, that is (4, 1) and
        // (1, 3), give the origin (1, 1), where neither of them stands.
        for (const XlsSheet &sheet : std::as_const(expected)) {
            CellPlace origin{INT_MAX, INT_MAX};
            for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it) {
                if (it->type != XlrdBlank)
                    origin = {std::min(origin.first, it.key().first),
                              std::min(origin.second, it.key().second)};
            }
            origins << origin;
        }
        for (const Write &write : writes) {
            const Marker &marker = markers[write.marker];
            // Taken from the expected sheet and not from the write, since a later write may have
            // replaced this value.
            const XlsCell &cell =
                expected[marker.sheet].cells[{marker.row + write.row, marker.column + write.column}];
            // From the place in the sheet to the place in the CSV, by taking off the rows and
            // columns that were left out.
            const int row = marker.row + write.row - origins[marker.sheet].first;
            const int column = marker.column + write.column - origins[marker.sheet].second;
            const QList<QStringList> &rows = gnumeric[marker.sheet];
            // The CSV may stop before trailing empty cells; a place beyond its end counts as an
            // empty text.
            const QString read =
                row < rows.size() && column < rows[row].size() ? rows[row][column] : QString();
            // Gnumeric's CSV ends a text at U+0000; xlrd above saw the rest.
            QCOMPARE(read, cell.value.toString().section(QChar(0), 0, 0));
        }
    }

    // The same report writes the same bytes.
    void writesTheSameBytesEachTime() {
        const Writes writes = table({"a", "b"}, {{"1", "日本"}, {"😀", ""}});
        const QString first = m_dir->filePath(u"1.xls"_s);
        const QString second = m_dir->filePath(u"2.xls"_s);
        // Two separate reports with different handles and file names. Anything in the file that
        // came from these, from the time or from a hash's random order could make the bytes
        // differ.
        for (const QString &output : {first, second}) {
            const Run run = runReport(templatePath(u"gnumeric"_s), output, writes);
            QCOMPARE(run.failure, XlsReportOk);
            XlsReportRelease(run.handle);
        }
        QCOMPARE(readBytes(first), readBytes(second));
    }

    void replacesAnExistingFile() {
        const QString output = m_dir->filePath(u"out.xls"_s);
        writeBytes(output, "old");
        const Run run = runReport(templatePath(u"corvane"_s), output, table({"h"}, {{"v"}}));
        QCOMPARE(run.failure, XlsReportOk);
        XlsReportRelease(run.handle);
        // The signature of a compound file at the very start: the old content was replaced,
        // neither kept nor appended to.
        QVERIFY(readBytes(output).startsWith("\xD0\xCF\x11\xE0"));
        checkFolderHolds({u"out.xls"_s});
    }

    // Failures stop the report where they happen: every later call returns
    // the same failure, the message names the cause and what is involved,
    // and no file is written.
    void refuses_data() {
        // `step` is a name from Steps, `code` the failure expected there, and `mentions` the parts
        // that the message must contain.
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<Writes>("writes");
        QTest::addColumn<QString>("output"); // in the test's folder
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("mentions");

        // Writes that are fine in themselves, so in the cases that use them the template or the
        // output path is what fails.
        const Writes some = table({"h"}, {{"d"}});
        const QString out = u"out.xls"_s;
        QTest::newRow("template missing")
            << u"missing"_s << some << out << u"start"_s << int(XlsReportTemplateUnreadable)
            << QStringList{templatePath(u"missing"_s), u"読めません"_s};
        QTest::newRow("template is a folder")
            << u"folder"_s << some << out << u"start"_s << int(XlsReportTemplateUnreadable)
            << QStringList{m_made.path()};
        QTest::newRow("template is no compound file")
            << u"not OLE2"_s << some << out << u"start"_s << int(XlsReportNotExcel97)
            << QStringList{templatePath(u"not OLE2"_s), u"OLE2"_s};
        QTest::newRow("Excel 95 workbook (Book stream)") << u"book-only"_s << some << out << u"start"_s
                                                         << int(XlsReportNotExcel97) << QStringList{u"95"_s};
        QTest::newRow("Excel 95 records in a Workbook stream")
            << u"biff5"_s << some << out << u"start"_s << int(XlsReportNotExcel97) << QStringList{u"95"_s};
        QTest::newRow("workbook stream cut short")
            << u"truncated"_s << some << out << u"start"_s << int(XlsReportNotExcel97)
            << QStringList{templatePath(u"truncated"_s)};
        QTest::newRow("encrypted template") << u"encrypted"_s << some << out << u"start"_s
                                            << int(XlsReportEncrypted) << QStringList{u"パスワード"_s};
        QTest::newRow("no data marker") << u"no-data"_s << some << out << u"start"_s
                                        << int(XlsReportMarkerMissing) << QStringList{u"\"**data\""_s};
        QTest::newRow("no head marker") << u"no-head"_s << some << out << u"start"_s
                                        << int(XlsReportMarkerMissing) << QStringList{u"\"**head\""_s};
        QTest::newRow("unknown marker") << u"corvane"_s << Writes{{"**foot", 0, 0, "x"}} << out << u"cells"_s
                                        << int(XlsReportMarkerMissing) << QStringList{u"**foot"_s};
        // Offset 2 is the sheet's last row and is accepted; offset 3 would be row 65,536 counted
        // from zero, the first that does not exist.
        QTest::newRow("one row past the sheet")
            << u"far"_s << Writes{{"**data", 0, 2, "last"}, {"**data", 0, 3, "one more"}} << out << u"cells"_s
            << int(XlsReportRowLimit) << QStringList{u"65,536"_s, u"**data"_s};
        // The marker is in row 3, so offset -3 is one above the first row; -2 would still be
        // inside the sheet.
        QTest::newRow("above the first row")
            << u"corvane"_s << Writes{{"**head", 0, -3, "x"}} << out << u"cells"_s << int(XlsReportRowLimit)
            << QStringList{u"65,536"_s};
        // Offset 2 is column 255, the last one; offset 3 is one too many.
        QTest::newRow("one column past the sheet")
            << u"far"_s << Writes{{"**head", 2, 0, "last"}, {"**head", 3, 0, "one more"}} << out << u"cells"_s
            << int(XlsReportColumnLimit) << QStringList{u"256"_s, u"**head"_s};
        QTest::newRow("left of the first column")
            << u"corvane"_s << Writes{{"**data", -1, 0, "x"}} << out << u"cells"_s
            << int(XlsReportColumnLimit) << QStringList{u"256"_s};
        QTest::newRow("32,768 characters")
            << u"corvane"_s << table({QByteArray(32768, 'a')}, {}) << out << u"cells"_s
            << int(XlsReportTextTooLong) << QStringList{u"32,767"_s, u"32,768"_s};
        // The limit counts UTF-16 units. Each emoji takes two, so 16,384 of them make 32,768, one
        // more than fits.
        QTest::newRow("32,768 UTF-16 units as 16,384 emoji")
            << u"corvane"_s << table({u"😀"_s.repeated(16384).toUtf8()}, {}) << out << u"cells"_s
            << int(XlsReportTextTooLong) << QStringList{u"32,767"_s};
        // Column 6 and row 4 from the marker in B3 lead to H7, the cell that was made part of a
        // shared formula.
        QTest::newRow("a cell of a shared formula")
            << u"locked"_s << Writes{{"**data", 6, 4, "x"}} << out << u"cells"_s << int(XlsReportCellLocked)
            << QStringList{u"対象!H7"_s};
        // The message must carry the system's own text for the error as well as the path.
        QTest::newRow("output folder missing")
            << u"corvane"_s << some << u"missing/out.xls"_s << u"out file"_s << int(XlsReportOutputUnwritable)
            << QStringList{u"missing/out.xls"_s, qt_error_string(ENOENT)};
        QTest::newRow("output is a folder") << u"corvane"_s << some << u"folder.xls"_s << u"out file"_s
                                            << int(XlsReportOutputUnwritable) << QStringList{u"folder.xls"_s};
    }

    void refuses() {
        QFETCH(QString, templateName);
        QFETCH(Writes, writes);
        QFETCH(QString, output);
        QFETCH(QString, step);
        QFETCH(int, code);
        QFETCH(QStringList, mentions);
        QStringList kept;
        // A folder takes the output's place beforehand. It must still be there afterwards, so it
        // belongs to what is kept.
        if (output == u"folder.xls"_s) {
            QVERIFY(QDir(m_dir->path()).mkdir(output));
            kept << output;
        }
        const QString path = m_dir->filePath(output);
        const Run run = runReport(templatePath(templateName), path, writes);
        QCOMPARE(run.failedStep, step);
        QCOMPARE(run.failure, code);
        // Starts at the first result with this code. After a failure at "start" these are results
        // 2 to 6, so the cells, the page end and the output all have to repeat it.
        for (qsizetype i = run.results.indexOf(code); i < run.results.size(); ++i)
            QCOMPARE(run.results[i], code);
        for (const QString &mention : mentions)
            QVERIFY2(run.message.contains(mention), qPrintable(run.message));
        // A new and usable path does not help a failed report. A file written here would show in
        // the folder check below.
        QCOMPARE(XlsReportOutFile(run.handle, m_dir->filePath(u"again.xls"_s).toUtf8().constData(), 97),
                 code);
        // A failed report still has to be released, and that succeeds.
        QCOMPARE(XlsReportRelease(run.handle), XlsReportOk);
        checkFolderHolds(kept);
    }

    // Damaged templates the fuzz target found written into a broken
    // workbook, reported as a success: each is refused when it is read.
    void refusesDamagedTemplatesFoundByFuzzing_data() {
        QTest::addColumn<QString>("file"); // in fuzz-findings
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("mention");
        // two-sheets.xls with the sheet 対象's WINDOW2 turned into a second
        // INDEX, behind the cell table.
        QTest::newRow("INDEX behind the cell table")
            << u"index-after-cell-table.xls"_s << int(XlsReportNotExcel97) << u"シート \"対象\": INDEX"_s;
    }
    void refusesDamagedTemplatesFoundByFuzzing() {
        QFETCH(QString, file);
        QFETCH(int, code);
        QFETCH(QString, mention);
        // These files are used by path and are not in the table of templates.
        const QString path = QStringLiteral(CORVANE_FUZZ_FINDINGS) + u'/' + file;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const Run run = runReport(path, m_dir->filePath(u"out.xls"_s), table({"h"}, {{"d"}}));
        // The writes are ordinary, so a template accepted at first and refused later would show up
        // as another step.
        QCOMPARE(run.failedStep, u"start"_s);
        QCOMPARE(run.failure, code);
        QVERIFY2(run.message.contains(mention), qPrintable(run.message));
        QCOMPARE(XlsReportRelease(run.handle), XlsReportOk);
        checkFolderHolds({});
    }

    // A disk that fills while the workbook is written: the old file stays
    // as it was and nothing else is left.
    void keepsTheOldFileWhenTheDiskFills() {
        const QString output = m_dir->filePath(u"out.xls"_s);
        writeBytes(output, "old");
        // The calls are made one by one here, because the limit must cover the writing of the file
        // and nothing before or after it.
        qint32 handle = 0;
        QCOMPARE(XlsReportCreate(0, &handle), XlsReportOk);
        QCOMPARE(XlsReportPutFileName(handle, templatePath(u"corvane"_s).toUtf8().constData()), XlsReportOk);
        QCOMPARE(XlsReportStartFile(handle), XlsReportOk);
        QCOMPARE(XlsReportPageBegin(handle, "all", "1"), XlsReportOk);
        // Enough cells to pass the limit below: at 14 bytes for a LABELSST record, 3000 cells
        // alone take 42,000 bytes.
        for (int r = 0; r < 3000; ++r) {
            QCOMPARE(XlsReportCell(handle, "**data", 0, r), XlsReportOk);
            QCOMPARE(XlsReportPutValueString(handle, QByteArray::number(r).constData()), XlsReportOk);
        }
        QCOMPARE(XlsReportPageEnd(handle), XlsReportOk);
        int result = XlsReportOk;
        {
            // Holds for this block only. The result is checked outside it, where writing files is
            // possible again.
            const FileSizeLimit limit(20000);
            QVERIFY(limit.active());
            result = XlsReportOutFile(handle, output.toUtf8().constData(), 97);
        }
        QCOMPARE(result, XlsReportOutputUnwritable);
        const QString message = QString::fromUtf8(XlsReportErrorText(handle));
        // EFBIG is the system's error for a write beyond the file size limit, so the real cause
        // has to reach the message.
        QVERIFY2(message.contains(output) && message.contains(qt_error_string(EFBIG)), qPrintable(message));
        QCOMPARE(XlsReportRelease(handle), XlsReportOk);
        QCOMPARE(readBytes(output), QByteArray("old"));
        checkFolderHolds({u"out.xls"_s});
    }

    void reportsCellRoom_data() {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // The room counts the marker's own cell: 256 less its column and 65,536 less its row, both
        // from zero. A3 is column 0, row 2, which leaves 256 and 65,534.
        QTest::newRow("corvane.xls head in A3") << u"corvane"_s << QByteArray("**head") << 256 << 65534;
        QTest::newRow("corvane.xls data in A4") << u"corvane"_s << QByteArray("**data") << 256 << 65533;
        QTest::newRow("LibreOffice head in B2") << u"libreoffice"_s << QByteArray("**head") << 255 << 65535;
        QTest::newRow("head three columns from the edge") << u"far"_s << QByteArray("**head") << 3 << 4;
        QTest::newRow("data three rows from the bottom") << u"far"_s << QByteArray("**data") << 6 << 3;
    }

    void reportsCellRoom() {
        QFETCH(QString, templateName);
        QFETCH(QByteArray, marker);
        QFETCH(int, columns);
        QFETCH(int, rows);
        qint32 handle = 0;
        // Values that no answer can have, so a successful call that sets nothing would be noticed.
        qint32 roomColumns = -1;
        qint32 roomRows = -1;
        QCOMPARE(XlsReportCreate(0, &handle), XlsReportOk);
        QCOMPARE(XlsReportPutFileName(handle, templatePath(templateName).toUtf8().constData()), XlsReportOk);
        // Before the start the template has not been read. This refusal and the one for "**foot"
        // must leave the report usable, although XlsReportCell with an unknown marker would end
        // it.
        QCOMPARE(XlsReportCellRoom(handle, marker.constData(), &roomColumns, &roomRows), XlsReportWrongOrder);
        QCOMPARE(XlsReportStartFile(handle), XlsReportOk);
        QCOMPARE(XlsReportCellRoom(handle, "**foot", &roomColumns, &roomRows), XlsReportMarkerMissing);
        QCOMPARE(XlsReportCellRoom(handle, marker.constData(), &roomColumns, &roomRows), XlsReportOk);
        QCOMPARE(roomColumns, columns);
        QCOMPARE(roomRows, rows);
        // The queries failed nothing, and the room they give is usable.
        QCOMPARE(XlsReportPageBegin(handle, "all", "1"), XlsReportOk);
        // The offsets count from zero, so room for n columns means that n - 1 is the last usable
        // one. Column n is refused, which is left to the end because it stops the report.
        QCOMPARE(XlsReportCell(handle, marker.constData(), columns - 1, rows - 1), XlsReportOk);
        QCOMPARE(XlsReportCell(handle, marker.constData(), columns, 0), XlsReportColumnLimit);
        QCOMPARE(XlsReportRelease(handle), XlsReportOk);
    }

    // The count of values to come is a hint only: refused out of order or
    // negative without failing the report, and neither too small nor far
    // too large a count changes what is written.
    void takesAHintOfValues_data() {
        QTest::addColumn<qint64>("hint");
        QTest::newRow("fewer than written") << qint64(1);
        // Two columns by three rows, the header's row included.
        QTest::newRow("as many as written") << qint64(2 * 3);
        // Such a count can be no measure for memory to set aside.
        QTest::newRow("far more than a sheet holds") << std::numeric_limits<qint64>::max();
    }

    void takesAHintOfValues() {
        QFETCH(qint64, hint);
        qint32 handle = 0;
        QCOMPARE(XlsReportCreate(0, &handle), XlsReportOk);
        QCOMPARE(XlsReportPutFileName(handle, templatePath(u"corvane"_s).toUtf8().constData()), XlsReportOk);
        // Too early, and negative two calls later: both are refused, and the accepted hint after
        // them shows that neither refusal stuck.
        QCOMPARE(XlsReportExpectValues(handle, 6), XlsReportWrongOrder);
        QCOMPARE(XlsReportStartFile(handle), XlsReportOk);
        QCOMPARE(XlsReportExpectValues(handle, -1), XlsReportBadArgument);
        QCOMPARE(XlsReportExpectValues(handle, hint), XlsReportOk);
        QCOMPARE(XlsReportPageBegin(handle, "all", "1"), XlsReportOk);
        const QList<QByteArray> values = {"id", "名前", "1", "é", "2", "日本"};
        // The first two values are the header, the rest go in pairs to the rows: i = 2 and 3 to
        // row 0, i = 4 and 5 to row 1, in columns 0 and 1.
        for (qsizetype i = 0; i < values.size(); ++i) {
            QCOMPARE(XlsReportCell(handle, i < 2 ? "**head" : "**data", qint32(i % 2),
                                   qint32(i < 2 ? 0 : i / 2 - 1)),
                     XlsReportOk);
            QCOMPARE(XlsReportPutValueString(handle, values[i].constData()), XlsReportOk);
        }
        QCOMPARE(XlsReportPageEnd(handle), XlsReportOk);
        const QString output = m_dir->filePath(u"hint.xls"_s);
        QCOMPARE(XlsReportOutFile(handle, output.toUtf8().constData(), 97), XlsReportOk);
        QCOMPARE(XlsReportRelease(handle), XlsReportOk);

        // The same table written without a hint is the measure; the workbook streams must be equal
        // byte for byte.
        const Writes writes = table({"id", "名前"}, {{"1", "é"}, {"2", "日本"}});
        const QString plain = m_dir->filePath(u"plain.xls"_s);
        const Run run = runReport(templatePath(u"corvane"_s), plain, writes);
        QCOMPARE(run.failure, XlsReportOk);
        QCOMPARE(XlsReportRelease(run.handle), XlsReportOk);
        QCOMPARE(readWorkbookStream(output), readWorkbookStream(plain));
    }

    // Calls out of order and arguments the layer does not take.
    void refusesMisuse_data() {
        // Names from the table in refusesMisuse. The last call is the one that must fail; those
        // before it must succeed.
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("code");
        QTest::newRow("start before the file name") << QStringList{u"start"_s} << int(XlsReportWrongOrder);
        QTest::newRow("cell before the page")
            << QStringList{u"name"_s, u"start"_s, u"cell"_s} << int(XlsReportWrongOrder);
        QTest::newRow("value before a cell")
            << QStringList{u"name"_s, u"start"_s, u"page"_s, u"value"_s} << int(XlsReportWrongOrder);
        QTest::newRow("out file before the page ends")
            << QStringList{u"name"_s, u"start"_s, u"page"_s, u"out"_s} << int(XlsReportWrongOrder);
        QTest::newRow("cell after the page ends")
            << QStringList{u"name"_s, u"start"_s, u"page"_s, u"end"_s, u"cell"_s} << int(XlsReportWrongOrder);
        QTest::newRow("another page")
            << QStringList{u"name"_s, u"start"_s, u"page 2"_s} << int(XlsReportBadArgument);
        // The page has ended properly, so the format is the one thing wrong with the call.
        QTest::newRow("format other than 97")
            << QStringList{u"name"_s, u"start"_s, u"page"_s, u"end"_s, u"out 95"_s}
            << int(XlsReportBadArgument);
        QTest::newRow("no value") << QStringList{u"name"_s, u"start"_s, u"page"_s, u"cell"_s, u"null value"_s}
                                  << int(XlsReportBadArgument);
        QTest::newRow("counted value before a cell")
            << QStringList{u"name"_s, u"start"_s, u"page"_s, u"text"_s} << int(XlsReportWrongOrder);
        // A null pointer is refused even with length 0; an empty value needs a pointer too.
        QTest::newRow("no counted value")
            << QStringList{u"name"_s, u"start"_s, u"page"_s, u"cell"_s, u"null text"_s}
            << int(XlsReportBadArgument);
        QTest::newRow("negative length")
            << QStringList{u"name"_s, u"start"_s, u"page"_s, u"cell"_s, u"text -1"_s}
            << int(XlsReportBadArgument);
        QTest::newRow("no template path") << QStringList{u"null name"_s} << int(XlsReportBadArgument);
    }

    void refusesMisuse() {
        QFETCH(QStringList, calls);
        QFETCH(int, code);
        qint32 handle = 0;
        QCOMPARE(XlsReportCreate(0, &handle), XlsReportOk);
        // Kept in variables because the calls below use pointers into them.
        const QByteArray templateBytes = templatePath(u"corvane"_s).toUtf8();
        const QByteArray output = m_dir->filePath(u"out.xls"_s).toUtf8();
        // The calls refer to `handle` itself, not to a copy. A name that is missing from this
        // table would give an empty function, which throws when called.
        const QHash<QString, std::function<int()>> call{
            {u"name"_s, [&] { return XlsReportPutFileName(handle, templateBytes.constData()); }},
            {u"null name"_s, [&] { return XlsReportPutFileName(handle, nullptr); }},
            {u"start"_s, [&] { return XlsReportStartFile(handle); }},
            {u"page"_s, [&] { return XlsReportPageBegin(handle, "all", "1"); }},
            {u"page 2"_s, [&] { return XlsReportPageBegin(handle, "all", "2"); }},
            {u"cell"_s, [&] { return XlsReportCell(handle, "**data", 0, 0); }},
            {u"value"_s, [&] { return XlsReportPutValueString(handle, "v"); }},
            {u"null value"_s, [&] { return XlsReportPutValueString(handle, nullptr); }},
            {u"text"_s, [&] { return XlsReportPutValueText(handle, "v\0w", 3); }},
            {u"null text"_s, [&] { return XlsReportPutValueText(handle, nullptr, 0); }},
            {u"text -1"_s, [&] { return XlsReportPutValueText(handle, "v", -1); }},
            {u"end"_s, [&] { return XlsReportPageEnd(handle); }},
            {u"out"_s, [&] { return XlsReportOutFile(handle, output.constData(), 97); }},
            {u"out 95"_s, [&] { return XlsReportOutFile(handle, output.constData(), 95); }},
        };
        // Stops before the last entry. A list of one call, such as "start" alone, skips the loop
        // and goes straight to the failure.
        for (qsizetype i = 0; i + 1 < calls.size(); ++i)
            QCOMPARE(call[calls[i]](), XlsReportOk);
        QCOMPARE(call[calls.back()](), code);
        // Misuse has to leave a message too, not just a code.
        QVERIFY(!QString::fromUtf8(XlsReportErrorText(handle)).isEmpty());
        // Stuck at the failure: even a proper sequence goes no further.
        QCOMPARE(XlsReportPageEnd(handle), code);
        QCOMPARE(XlsReportOutFile(handle, output.constData(), 97), code);
        QCOMPARE(XlsReportRelease(handle), XlsReportOk);
        checkFolderHolds({});
    }

    void handles() {
        // Without a place for the handle there would be no way to release the report.
        QCOMPARE(XlsReportCreate(0, nullptr), XlsReportBadArgument);
        qint32 first = 0;
        qint32 second = 0;
        QCOMPARE(XlsReportCreate(0, &first), XlsReportOk);
        QCOMPARE(XlsReportCreate(0, &second), XlsReportOk);
        // 0 is not given out as a handle, so a variable that starts at 0 can stand for no report.
        QVERIFY(first != 0 && second != 0 && first != second);
        // One report's failure is its own.
        QCOMPARE(XlsReportStartFile(first), XlsReportWrongOrder);
        QCOMPARE(XlsReportPutFileName(second, templatePath(u"corvane"_s).toUtf8().constData()), XlsReportOk);
        QCOMPARE(XlsReportStartFile(second), XlsReportOk);
        QCOMPARE(QByteArray(XlsReportErrorText(second)), QByteArray());
        QCOMPARE(XlsReportRelease(first), XlsReportOk);
        // A released handle is refused from then on, in a second release as in any of the other
        // calls tried here.
        QCOMPARE(XlsReportRelease(first), XlsReportBadHandle);
        QCOMPARE(XlsReportPageBegin(first, "all", "1"), XlsReportBadHandle);
        // Even without a report behind the handle there is a message, and it names the number that
        // was passed.
        QVERIFY(QString::fromUtf8(XlsReportErrorText(first)).contains(QString::number(first)));
        QCOMPARE(XlsReportPageBegin(second, "all", "1"), XlsReportOk);
        QCOMPARE(XlsReportRelease(second), XlsReportOk);
    }

    // corvane.xls is the same file on every build, with its title and the
    // markers where the export expects them.
    void templateIsReproducible() {
        const QString again = m_dir->filePath(u"corvane.xls"_s);
        QProcess python;
        python.start(u"/usr/bin/python3"_s, {QStringLiteral(CORVANE_TEMPLATE_SCRIPT), again});
        // Also false when Python could not be started, so the exit code is looked at only after a
        // real run.
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        // Compared byte for byte: the script must put nothing in the file that changes from run to
        // run.
        QCOMPARE(readBytes(again), readBytes(templatePath(u"corvane"_s)));
        const QList<XlsSheet> &sheets = templateCells(u"corvane"_s);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].cells.value({0, 0}).value.toString(), u"Corvane 出力"_s);
        const QHash<QByteArray, Marker> markers = markersOf(sheets);
        // Counted from zero: the third and fourth rows, A3 and A4 in the room test.
        QCOMPARE(markers["**head"].row, 2);
        QCOMPARE(markers["**data"].row, 3);
        // The formats must differ, or the tests could not tell which marker's format a written
        // cell has taken.
        QVERIFY(markers["**head"].xf != markers["**data"].xf);
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestXlsReport)
#include "tst_xlsreport.moc"
