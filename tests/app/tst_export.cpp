#include "CharacterLocale.h"
#include "CheckDone.h"
#include "DataGrid.h"
#include "DataSetModel.h"
#include "MainWindowFixture.h"
#include "ScratchDatabase.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// One row of the order table: its values and, beside them, the texts the
// export must write for them.
struct OrderRow {
    QVariantList values;
    QStringList texts;
};

QString dateText(QDate date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString dateTimeText(const QDateTime &time) {
    return dateText(time.date()) + u' ' + time.time().toString(u"H:mm:ss"_s);
}

// Rows holding what a CSV reader could split on, NULLs, blanks, exact and
// floating numbers, dates and Japanese text.
QList<OrderRow> orderRows() {
    const QDateTime registered(QDate(2008, 3, 25), QTime(14, 5, 9));
    const QDateTime lastSecond(QDate(2026, 12, 31), QTime(23, 59, 59));
    return {
        {{1, u"鉛筆, 赤"_s, 12, u"12.5000"_s, 0.1, QDate(2008, 3, 25), registered},
         {u"1"_s, u"鉛筆, 赤"_s, u"12"_s, u"12.5000"_s, u"0.1"_s, dateText(QDate(2008, 3, 25)),
          dateTimeText(registered)}},
        {{2, u"say \"hi\"\r\n次の行"_s, -3, u"12345678901234.5678"_s, 1e20, QVariant(), QVariant()},
         {u"2"_s, u"say \"hi\"\r\n次の行"_s, u"-3"_s, u"12345678901234.5678"_s, u"1e+20"_s, QString(),
          QString()}},
        {{3, u"  前に空白"_s, QVariant(), QVariant(), 1.0 / 3.0, QDate(2026, 12, 31), lastSecond},
         {u"3"_s, u"  前に空白"_s, QString(), QString(), u"0.333333333333333"_s,
          dateText(QDate(2026, 12, 31)), dateTimeText(lastSecond)}},
        {{4, QString(), 0, u"-0.0100"_s, -2.5, QVariant(), QVariant()},
         {u"4"_s, QString(), u"0"_s, u"-0.0100"_s, u"-2.5"_s, QString(), QString()}},
    };
}

const QStringList OrderColumns{u"番号"_s, u"品名"_s, u"数量"_s, u"単価"_s, u"比率"_s, u"受注日"_s, u"登録"_s};

// A CSV file as python3's csv module reads it (a reader no one here wrote).
QList<QStringList> parseCsv(const QString &path, const QString &encoding = u"utf-8"_s) {
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {u"-c"_s,
                                         u"import csv, json, sys\n"
                                         "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
                                         "    print(json.dumps(list(csv.reader(f, strict=True))))"_s,
                                         path, encoding});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning("csv reader failed: %s", python.readAllStandardError().constData());
        return {{u"<unreadable>"_s}};
    }
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &value : row.toArray())
            fields.append(value.toString());
        rows.append(fields);
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(corvane::SaveDialogStyle)

// The export command on the real window, to CSV, from both pages and on both
// kinds of server: the file is read back with python3's csv module and
// compared with what the grid shows.
class TestExport final : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_out; // the folder exports go to

    QString makeOrders() {
        const bool mysql = isMySql(*m_env);
        QString error = m_scratch->exec(
            u"create table %1 (%2 int not null primary key, %3 varchar(60), %4 int, %5 decimal(18,4), "
            "%6 double precision, %7 date, %8 %9)"_s.arg(
                q(u"受注"_s), q(OrderColumns[0]), q(OrderColumns[1]), q(OrderColumns[2]), q(OrderColumns[3]),
                q(OrderColumns[4]), q(OrderColumns[5]), q(OrderColumns[6]),
                mysql ? u"datetime"_s : u"timestamp"_s));
        for (const OrderRow &row : orderRows()) {
            // The exact number as a literal: a driver would bind it as a double.
            QVariantList values = row.values;
            const QVariant exact = values.takeAt(3);
            if (error.isEmpty())
                error = m_scratch->exec(u"insert into %1 values (?, ?, ?, %2, ?, ?, ?)"_s.arg(
                                            q(u"受注"_s), exact.isNull() ? u"null"_s : exact.toString()),
                                        values);
        }
        return error;
    }

    QString target(const QString &name) const { return m_out->filePath(name); }

    // Presses the export button of a page with the save dialog answering `chosen`.
    void exportPage(int page, std::optional<QString> chosen) {
        m_window->PageControl1->setCurrentIndex(page);
        m_prompts.saveNext(std::move(chosen));
        QTest::mouseClick(page == 0 ? m_window->bt_export : m_window->bt_export2, Qt::LeftButton);
    }

    // The grid's rows as it shows them, column by column in display order.
    QList<QStringList> expectedFromOrders(const DataGrid *grid, const QList<int> &order) {
        QList<QStringList> expected{QStringList()};
        for (const int column : order)
            expected.first().append(OrderColumns.at(column));
        const QAbstractItemModel *model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const int number = model->index(row, 0).data(Qt::EditRole).toInt();
            QStringList texts;
            for (const OrderRow &known : orderRows()) {
                if (known.values.at(0).toInt() == number)
                    texts = known.texts;
            }
            QStringList line;
            for (const int column : order)
                line.append(texts.value(column));
            expected.append(line);
        }
        return expected;
    }

    void runQuery(const QString &statement) {
        m_window->PageControl1->setCurrentIndex(1);
        m_window->Memo1->setPlainText(statement);
        QTest::mouseClick(m_window->bt_execute, Qt::LeftButton);
    }

    QStringList filesInDir() const { return QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void init() {
        m_out = std::make_unique<QTemporaryDir>();
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        CHECK_DONE(openSession(env, [this] { return makeOrders(); }));
        QVERIFY(openTable(u"受注"_s));
        QVERIFY(m_window->SDS1.isOpen());
        m_prompts.clear();
    }

    void cleanup() { closeSession(); }

    void kinds_data() { addKindRows(); }

    // Every value comes back whole through a CSV reader, NULL as an empty
    // value, exact decimals exactly; the raw file ends every line with CR LF.
    void tablePageExportsWhatTheGridHolds_data() { kinds_data(); }
    void tablePageExportsWhatTheGridHolds() {
        exportPage(0, target(u"受注"_s));
        QCOMPARE(m_prompts.boxTexts(), QStringList());
        const QString path = target(u"受注.csv"_s);
        QCOMPARE(parseCsv(path), expectedFromOrders(m_window->DBGrid1, {0, 1, 2, 3, 4, 5, 6}));

        const QByteArray bytes = readBytes(path);
        QVERIFY(bytes.startsWith("番号,品名,数量,単価,比率,受注日,登録\r\n"));
        QVERIFY(bytes.endsWith("\r\n"));
        QVERIFY(!bytes.endsWith("\r\n\r\n"));
        QCOMPARE(bytes.count("\r\n"), 1 + 4 + 1); // the line break inside a value is CR LF too
        QVERIFY(bytes.contains(",\"鉛筆, 赤\","));
        QVERIFY(bytes.contains(",\"say \"\"hi\"\"\r\n次の行\","));
        QVERIFY(bytes.contains(",  前に空白,"));
        QCOMPARE(m_window->SDS1.currentRow(), 0);
    }

    // Pending changes are exported as the grid shows them: an inserted row
    // in, a deleted row out, a cell still in its editor with its new text.
    void pendingChangesExportAsShown_data() { kinds_data(); }
    void pendingChangesExportAsShown() {
        ClientDataSet &data = m_window->SDS1;
        data.post();
        QVERIFY(data.moveTo(3));
        data.deleteCurrent();
        data.append();
        QVERIFY(data.setValue(0, 9));
        QVERIFY(data.setValue(1, u"新規, 行"_s));
        data.post();

        // Text typed into the first row's name cell, its editor still open.
        const QModelIndex cell = m_window->DBGrid1->model()->index(0, 1);
        m_window->DBGrid1->setFocus();
        m_window->DBGrid1->setCurrentIndex(cell);
        QTest::keyClick(m_window->DBGrid1, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != m_window->DBGrid1);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QKeyEvent typing(QEvent::KeyPress, 0, Qt::NoModifier, u"編集中"_s);
        QApplication::sendEvent(editor, &typing);

        exportPage(0, target(u"pending"_s));
        QCOMPARE(m_prompts.boxTexts(), QStringList());
        const QList<QStringList> rows = parseCsv(target(u"pending.csv"_s));
        QStringList numbers;
        for (const QStringList &row : rows.mid(1))
            numbers.append(row.value(0));
        const QStringList shown{u"1"_s, u"2"_s, u"3"_s, u"9"_s};
        QCOMPARE(numbers, shown);
        QCOMPARE(rows.at(1).value(1), u"編集中"_s);
        QCOMPARE(rows.at(4),
                 (QStringList{u"9"_s, u"新規, 行"_s, QString(), QString(), QString(), QString(), QString()}));
        // Nothing was written to the server.
        QCOMPARE(data.changeCount(), 3);
    }

    // A column dragged elsewhere is exported where the grid shows it.
    void columnsFollowTheDisplayOrder_data() { kinds_data(); }
    void columnsFollowTheDisplayOrder() {
        m_window->DBGrid1->horizontalHeader()->moveSection(6, 0);
        m_window->DBGrid1->horizontalHeader()->moveSection(2, 1);
        exportPage(0, target(u"moved.csv"_s));
        QCOMPARE(parseCsv(target(u"moved.csv"_s)),
                 expectedFromOrders(m_window->DBGrid1, {6, 1, 0, 2, 3, 4, 5}));
    }

    void emptyTableGivesTheHeaderAlone_data() { kinds_data(); }
    void emptyTableGivesTheHeaderAlone() {
        QCOMPARE(m_scratch->exec(u"create table %1 (%2 int, %3 varchar(10))"_s.arg(q(u"空"_s), q(u"a,b"_s),
                                                                                   q(u"名前"_s))),
                 QString());
        CHECK_DONE(connectSession(u"host2"_s));
        QVERIFY(openTable(u"空"_s));
        exportPage(0, target(u"空"_s));
        QCOMPARE(readBytes(target(u"空.csv"_s)), "\"a,b\",名前\r\n"_ba);
    }

    // Any query that gives rows exports: DISTINCT, joins, no FROM at all.
    void queryPageExportsAnyResult_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QList<QStringList>>("rows");
        const QList<QStringList> distinct{{u"数量"_s}, {u"-3"_s}, {u"0"_s}, {u"12"_s}};
        // Firebird folds names without quotes to capitals.
        const QList<QStringList> fromLess{{u"a"_s, u"b"_s}, {u"1"_s, u"x,\"y\""_s}};
        const QList<QStringList> fromLessCapitals{{u"A"_s, u"B"_s}, {u"1"_s, u"x,\"y\""_s}};
        const QList<QStringList> joined{{u"番号"_s, u"品名"_s}, {u"1"_s, u"鉛筆, 赤"_s}, {u"4"_s, QString()}};
        for (const ServerKind kind : {MySqlKind, FirebirdKind}) {
            const QString quote = kind == MySqlKind ? u"`"_s : u"\""_s;
            const auto qk = [&](const QString &name) { return quote + name + quote; };
            const QByteArray k = serverKindText(kind).toUtf8();
            QTest::newRow(k + " distinct")
                << kind
                << u"select distinct %1 from %2 where %1 is not null order by %1"_s.arg(qk(u"数量"_s),
                                                                                        qk(u"受注"_s))
                << distinct;
            QTest::newRow(k + " without a table")
                << kind
                << (kind == MySqlKind ? u"select 1 as a, 'x,\"y\"' as b"_s
                                      : u"select 1 as a, 'x,\"y\"' as b from rdb$database"_s)
                << (kind == MySqlKind ? fromLess : fromLessCapitals);
            QTest::newRow(k + " joined")
                << kind
                << u"select a.%1, b.%2 from %3 a join %3 b on a.%1 = b.%1 where mod(a.%1, 3) = 1 order by a.%1"_s
                       .arg(qk(u"番号"_s), qk(u"品名"_s), qk(u"受注"_s))
                << joined;
        }
    }
    void queryPageExportsAnyResult() {
        QFETCH(QString, statement);
        QFETCH(QList<QStringList>, rows);
        runQuery(statement);
        QVERIFY(m_window->SDS2.isOpen());
        exportPage(1, target(u"query"_s));
        QCOMPARE(m_prompts.boxTexts(), QStringList());
        QCOMPARE(parseCsv(target(u"query.csv"_s)), rows);
    }

    // The proposed name and which dialog shows: the newer one only for the
    // system text "2.6.0"; on the query page each dialog reads the clock.
    void theDialogProposesTheName_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("system");
        QTest::addColumn<SaveDialogStyle>("style");
        QTest::addColumn<QString>("proposed");
        for (const ServerKind kind : {MySqlKind, FirebirdKind}) {
            const QByteArray k = serverKindText(kind).toUtf8();
            QTest::newRow(k + " table page, classic")
                << kind << 0 << u"0.6.1"_s << SaveDialogStyle::Classic << u"受注"_s;
            QTest::newRow(k + " table page, newer")
                << kind << 0 << u"2.6.0"_s << SaveDialogStyle::Newer << u"受注"_s;
            QTest::newRow(k + " query page, classic, first reading")
                << kind << 1 << u"2.6.1"_s << SaveDialogStyle::Classic << u"080325140509"_s;
            QTest::newRow(k + " query page, newer, second reading")
                << kind << 1 << u"2.6.0"_s << SaveDialogStyle::Newer << u"080325140510"_s;
        }
    }
    void theDialogProposesTheName() {
        QFETCH(int, page);
        QFETCH(QString, system);
        QFETCH(SaveDialogStyle, style);
        QFETCH(QString, proposed);
        QDateTime clock(QDate(2008, 3, 25), QTime(14, 5, 9));
        m_window->exportHooks.localTime = [&clock] {
            const QDateTime now = clock;
            clock = clock.addSecs(1);
            return now;
        };
        m_window->exportHooks.osVersionText = [system] { return system; };
        m_window->PageControl1->setCurrentIndex(1);
        QTest::mouseClick(m_window->bt_execute, Qt::LeftButton); // nothing typed: nothing runs

        exportPage(page, std::nullopt);
        QCOMPARE(m_prompts.shown().size(), 1);
        const SaveDialogRequest request = m_prompts.shown().constFirst().saveRequest;
        QCOMPARE(request.style, style);
        QCOMPARE(request.fileName, proposed);
        QCOMPARE(request.filter, style == SaveDialogStyle::Classic ? u"csv|*.csv"_s : QString());
        QCOMPARE(request.defaultSuffix, style == SaveDialogStyle::Newer ? u"csv"_s : QString());
    }

    // Cancel ends silently, writes nothing and leaves the current row alone.
    void cancelLeavesEverythingAsItWas_data() { kinds_data(); }
    void cancelLeavesEverythingAsItWas() {
        QVERIFY(m_window->SDS1.moveTo(2));
        exportPage(0, std::nullopt);
        QCOMPARE(m_window->SDS1.currentRow(), 2);
        QCOMPARE(filesInDir().filter(u".csv"_s), QStringList());
        QCOMPARE(m_prompts.shown().size(), 1); // the dialog, and nothing after it
    }

    // Only the active page's radio buttons count; "Excel97-2003" alone writes no CSV.
    void onlyTheActivePagesChoiceCounts_data() { kinds_data(); }
    void onlyTheActivePagesChoiceCounts() {
        m_window->rb2_2003->setChecked(true);
        exportPage(0, target(u"table"_s));
        QVERIFY(QFile::exists(target(u"table.csv"_s)));
        m_window->rb_2003->setChecked(true);
        m_window->rb2_csv->setChecked(true);
        runQuery(u"select 1 as a from %1"_s.arg(q(u"受注"_s)));
        exportPage(1, target(u"query"_s));
        QVERIFY(QFile::exists(target(u"query.csv"_s)));
        QCOMPARE(m_prompts.shown().size(), 2);
    }

    // An existing file is replaced without a question; a missing folder and a
    // closed data set reach the default error box and write nothing.
    void whereTheFileGoes_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("error"); // "%1": the file's full path
        for (const ServerKind kind : {MySqlKind, FirebirdKind}) {
            const QByteArray k = serverKindText(kind).toUtf8();
            QTest::newRow(k + " existing file replaced") << kind << u"old.csv"_s << 0 << QString();
            QTest::newRow(k + " missing folder")
                << kind << u"無い/out"_s << 0
                << u"ファイル \"%1\" を作成できません。No such file or directory."_s;
            QTest::newRow(k + " closed data set")
                << kind << u"closed"_s << 1 << u"データセットは閉じているため, この操作は実行できません."_s;
        }
    }
    void whereTheFileGoes() {
        QFETCH(QString, chosen);
        QFETCH(int, page);
        QFETCH(QString, error);
        const QString path = target(chosen.endsWith(u".csv"_s) ? chosen : chosen + u".csv"_s);
        writeBytes(target(u"old.csv"_s), "old contents\r\n"_ba);
        exportPage(page, target(chosen));
        if (error.isEmpty()) {
            QCOMPARE(m_prompts.shown().size(), 1);
            QCOMPARE(parseCsv(path).size(), 5);
            return;
        }
        QCOMPARE(m_prompts.boxTexts(), QStringList{error.arg(QDir::toNativeSeparators(path))});
        QCOMPARE(m_prompts.shown().last().kind, RecordingPrompts::Kind::ApplicationError);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(filesInDir(), QStringList{u"old.csv"_s});
    }

    // Under a Shift_JIS locale the file is Shift_JIS, as the user's other programs expect.
    void shiftJisLocaleWritesShiftJis_data() { kinds_data(); }
    void shiftJisLocaleWritesShiftJis() {
        const CharacterLocale locale("ja_JP.SJIS");
        if (!locale.isSet()) {
            if (runningUnderCi())
                QFAIL("ja_JP.SJIS missing: .ci/run generates it");
            QSKIP("locale not generated here (localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS)");
        }
        exportPage(0, target(u"sjis"_s));
        const QByteArray bytes = readBytes(target(u"sjis.csv"_s));
        // 番号 in Shift_JIS; no byte-order mark.
        QVERIFY(bytes.startsWith("\x94\xd4\x8d\x86,"));
        QCOMPARE(parseCsv(target(u"sjis.csv"_s), u"cp932"_s),
                 expectedFromOrders(m_window->DBGrid1, {0, 1, 2, 3, 4, 5, 6}));
    }

    // A failure inside the writing loop: "CSV出力に失敗", the header and every
    // complete line before it written, the data set back on its first row.
    void failureInTheLoopKeepsTheLinesBeforeIt_data() { kinds_data(); }
    void failureInTheLoopKeepsTheLinesBeforeIt() {
        QVERIFY(m_window->SDS1.moveTo(3));
        m_window->exportHooks.beforeRound = [](int round) {
            if (round == 2)
                throw std::runtime_error("injected");
        };
        exportPage(0, target(u"partial"_s));
        QCOMPARE(m_prompts.boxTexts(), QStringList{u"CSV出力に失敗"_s});
        QCOMPARE(m_prompts.shown().last().kind, RecordingPrompts::Kind::Error);
        const QList<QStringList> full = expectedFromOrders(m_window->DBGrid1, {0, 1, 2, 3, 4, 5, 6});
        QCOMPARE(parseCsv(target(u"partial.csv"_s)), full.mid(0, 3));
        QCOMPARE(m_window->SDS1.currentRow(), 0);
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
