#include "CheckDone.h"
#include "DataGrid.h"
#include "MainWindowFixture.h"
#include "ScratchDatabase.h"
#include "XlsFiles.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// Where corvane.xls puts its markers (A3 and A4) and its title (A1).
constexpr int HeadRow = 2;
constexpr int DataRow = 3;

const QStringList Columns{u"番号"_s, u"品名"_s, u"単価"_s, u"備考"_s};

} // namespace

// The workbook export on the real window, from both pages and on both kinds
// of server: the workbook is read back with xlrd and Gnumeric and compared
// with the grid, cell by cell.
class TestExportXls final : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_out;

    QString target(const QString &name) const { return m_out->filePath(name); }

    QString makeOrders() {
        return m_scratch->execAll(
            {u"create table %1 (%2 int not null primary key, %3 varchar(40), %4 decimal(18,4), %5 varchar(40))"_s
                 .arg(q(u"受注"_s), q(Columns[0]), q(Columns[1]), q(Columns[2]), q(Columns[3])),
             u"insert into %1 values (1, '鉛筆, 赤', 12.5000, null)"_s.arg(q(u"受注"_s)),
             u"insert into %1 values (2, '00123', 12345678901234.5678, '=1+1')"_s.arg(q(u"受注"_s)),
             u"insert into %1 values (3, '消しゴム😀', -0.0100, '')"_s.arg(q(u"受注"_s))});
    }

    void exportPage(int page, const std::optional<QString> &chosen) {
        m_window->PageControl1->setCurrentIndex(page);
        (page == 0 ? m_window->rb_2003 : m_window->rb2_2003)->setChecked(true);
        m_prompts.saveNext(chosen);
        QTest::mouseClick(page == 0 ? m_window->bt_export : m_window->bt_export2, Qt::LeftButton);
    }

    // The first sheet's texts from `fromRow` on, row by row, as xlrd reads them
    // (numbers would show as numbers: everything must arrive as text).
    QList<QStringList> sheetRows(const QString &path, int fromRow,
                                 QMap<CellPlace, XlsCell> *cells = nullptr) {
        QList<XlsSheet> sheets;
        const QString why = readWithXlrd(path, sheets);
        if (!why.isEmpty() || sheets.isEmpty())
            return {{u"<unreadable: %1>"_s.arg(why)}};
        if (cells)
            *cells = sheets.first().cells;
        QList<QStringList> rows;
        for (auto it = sheets.first().cells.cbegin(); it != sheets.first().cells.cend(); ++it) {
            const int row = it.key().first - fromRow;
            if (row < 0)
                continue;
            while (rows.size() <= row)
                rows.append(QStringList());
            QStringList &line = rows[row];
            while (line.size() <= it.key().second)
                line.append(QString());
            if (it.value().type == XlrdNumber)
                line[it.key().second] = u"<number>"_s;
            else
                line[it.key().second] = it.value().value.toString();
        }
        return rows;
    }

    // Every export must read in Gnumeric without a warning.
    void checkGnumericReads(const QString &path) {
        if (!haveSsconvert()) {
            if (runningUnderCi())
                QFAIL("ssconvert missing: CI installs gnumeric");
            return;
        }
        QList<QList<QStringList>> sheets;
        QCOMPARE(readWithGnumeric(path, sheets), QString());
    }

private slots:
    void init() {
        m_out = std::make_unique<QTemporaryDir>();
        QFile::remove(exeDir() + u"corvane.xls"_s);
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_TEMPLATE_FILE), exeDir() + u"corvane.xls"_s));
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        CHECK_DONE(openSession(env, [this] { return makeOrders(); }));
        QVERIFY(openTable(u"受注"_s));
        m_prompts.clear();
    }

    void cleanup() { closeSession(); }

    void kinds_data() { addKindRows(); }

    // Header from "**head" to the right in its format, rows from "**data"
    // down in its format, every value as text (exact decimals exactly, a
    // formula-like text and leading zeros untouched), NULL an empty cell;
    // the title of the template kept.
    void tablePageFillsTheTemplate_data() { kinds_data(); }
    void tablePageFillsTheTemplate() {
        exportPage(0, target(u"受注"_s));
        QCOMPARE(m_prompts.boxTexts(), QStringList());
        const QString path = target(u"受注.xls"_s);
        QMap<CellPlace, XlsCell> cells;
        const QList<QStringList> expected{
            Columns,
            {u"1"_s, u"鉛筆, 赤"_s, u"12.5000"_s, QString()}, // NULL: an empty cell in the data format
            {u"2"_s, u"00123"_s, u"12345678901234.5678"_s, u"=1+1"_s},
            {u"3"_s, u"消しゴム😀"_s, u"-0.0100"_s, QString()},
        };
        QCOMPARE(sheetRows(path, HeadRow, &cells), expected);
        QCOMPARE(cells.value({0, 0}).value.toString(), u"Corvane 出力"_s);
        // Each written cell carries its marker's format; the two differ.
        const int headFormat = cells.value({HeadRow, 0}).xf;
        const int dataFormat = cells.value({DataRow, 0}).xf;
        QVERIFY(headFormat != dataFormat);
        for (int column = 0; column < Columns.size(); ++column) {
            QCOMPARE(cells.value({HeadRow, column}).xf, headFormat);
            for (int row = DataRow; row < DataRow + 3; ++row) {
                if (cells.contains({row, column}))
                    QCOMPARE(cells.value({row, column}).xf, dataFormat);
            }
        }
        checkGnumericReads(path);
        QCOMPARE(m_window->SDS1.currentRow(), 0);
    }

    void queryPageAndAnEmptyResult_data() { kinds_data(); }
    void queryPageAndAnEmptyResult() {
        m_window->PageControl1->setCurrentIndex(1);
        m_window->Memo1->setPlainText(u"select distinct %1 from %2 where %3 > 5 order by %1"_s.arg(
            q(Columns[1]), q(u"受注"_s), q(Columns[0])));
        QTest::mouseClick(m_window->bt_execute, Qt::LeftButton);
        QVERIFY(m_window->SDS2.isOpen());
        exportPage(1, target(u"空"_s));
        QCOMPARE(m_prompts.boxTexts(), QStringList());
        // No rows: the data marker's cell is left empty, in its format.
        QCOMPARE(sheetRows(target(u"空.xls"_s), HeadRow), (QList<QStringList>{{Columns[1]}, {QString()}}));
        checkGnumericReads(target(u"空.xls"_s));
    }

    // A value holding U+0000 fills its cell whole, as the CSV keeps it: a
    // workbook string carries its length, so nothing after the zero is lost.
    void zeroCharacterKeptWhole_data() { kinds_data(); }
    void zeroCharacterKeptWhole() {
        const QString zero(1, QChar(0));
        const QStringList values{u"a"_s + zero + u"b"_s, zero + u"先頭"_s, u"末尾"_s + zero + zero};
        for (qsizetype i = 0; i < values.size(); ++i) {
            QCOMPARE(m_scratch->exec(u"update %1 set %2 = ? where %3 = %4"_s
                                         .arg(q(u"受注"_s), q(Columns[3]), q(Columns[0]))
                                         .arg(i + 1),
                                     {values[i]}),
                     QString());
        }
        QVERIFY(openTable(u"受注"_s));
        exportPage(0, target(u"ゼロ"_s));
        QCOMPARE(m_prompts.boxTexts(), QStringList());
        const QList<QStringList> rows = sheetRows(target(u"ゼロ.xls"_s), DataRow);
        QCOMPARE(rows.size(), values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            QCOMPARE(rows[i].value(3), values[i]);
    }

    // A failure inside the loop: "Xls出力に失敗", and the workbook still
    // written with every cell before it.
    void failureInTheLoopKeepsTheCellsBeforeIt_data() { kinds_data(); }
    void failureInTheLoopKeepsTheCellsBeforeIt() {
        m_window->exportHooks.beforeRound = [](int round) {
            if (round == 2)
                throw std::runtime_error("injected");
        };
        exportPage(0, target(u"partial"_s));
        QCOMPARE(m_prompts.boxTexts(), QStringList{u"Xls出力に失敗"_s});
        QCOMPARE(m_prompts.shown().last().kind, RecordingPrompts::Kind::Error);
        QCOMPARE(sheetRows(target(u"partial.xls"_s), HeadRow).size(), 3); // header and two rounds
        QCOMPARE(m_window->SDS1.currentRow(), 0);
    }

    // What the workbook cannot take is refused with the reason, and nothing
    // is written: no template, a sheet too small for the rows.
    void refusalsWriteNothing_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<QString>("templateCase");
        QTest::addColumn<QString>("message"); // a part of it
        for (const ServerKind kind : {MySqlKind, FirebirdKind}) {
            const QByteArray k = serverKindText(kind).toUtf8();
            QTest::newRow(k + " template missing") << kind << u"missing"_s << u"corvane.xls"_s;
            QTest::newRow(k + " rows past the sheet") << kind << u"bottom"_s << u"最大 65,536 行"_s;
        }
    }
    void refusalsWriteNothing() {
        QFETCH(QString, templateCase);
        QFETCH(QString, message);
        const QString templatePath = exeDir() + u"corvane.xls"_s;
        QVERIFY(QFile::remove(templatePath));
        if (templateCase == u"bottom"_s) {
            // "**data" two rows above the sheet's end: three rows do not fit.
            QProcess python;
            python.start(u"/usr/bin/python3"_s,
                         {u"-c"_s,
                          u"import sys, xlwt\n"
                          "b = xlwt.Workbook(); s = b.add_sheet('s')\n"
                          "s.write(65533, 0, '**head'); s.write(65534, 0, '**data'); b.save(sys.argv[1])"_s,
                          templatePath});
            QVERIFY(python.waitForFinished(30000));
            QCOMPARE(python.exitCode(), 0);
        }
        exportPage(0, target(u"refused"_s));
        QCOMPARE(m_prompts.boxTexts().size(), 1);
        QVERIFY2(m_prompts.boxTexts().constFirst().contains(message),
                 qPrintable(m_prompts.boxTexts().constFirst()));
        QCOMPARE(m_prompts.shown().last().kind, RecordingPrompts::Kind::Error);
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Cancel and a closed data set never reach the library: no file, and for
    // the closed data set the data layer's error in the default box.
    void nothingBeforeTheLoop_data() { kinds_data(); }
    void nothingBeforeTheLoop() {
        exportPage(0, std::nullopt);
        QCOMPARE(m_prompts.boxTexts(), QStringList());
        exportPage(1, target(u"closed"_s));
        QCOMPARE(m_prompts.boxTexts(),
                 QStringList{u"データセットは閉じているため, この操作は実行できません."_s});
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestExportXls)
#include "tst_export_xls.moc"
