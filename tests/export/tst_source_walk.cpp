// An export writes a cell from the text the data set stored where that text
// is what the grid shows, and from the value everywhere else: both ways must
// give the same text for every kind of column.
#include "CheckDone.h"
#include "CorvaneError.h"
#include "CsvWriter.h"
#include "DataSetSession.h"
#include "FaultInjection.h"
#include "SourceWalk.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "WholeFile.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ClientDataSet;
using corvane::ExportSink;
using corvane::ServerKind;
using corvane::serverKindText;
using corvane::SourceWalk;
using corvane::WalkOutcome;
using corvane::test::isMySql;
using corvane::test::Session;

namespace {

// Keeps every cell's text and the columns whose values came as stored text.
class RecordingSink final : public ExportSink {
public:
    bool begin(int, int) override { return true; }
    bool header(int, const QString &) override { return true; }
    void beginRound(int) override { texts.append(QStringList()); }
    bool cell(int, int, const QString &text) override {
        texts.last().append(text);
        return true;
    }
    bool cellUtf8(int round, int column, QByteArrayView text) override {
        // A NULL comes this way in every column.
        if (text.data() != nullptr)
            storedColumns.insert(column);
        return cell(round, column, QString::fromUtf8(text));
    }
    void endRound(int) override {}
    void abandonRound(int) override {}
    QString refusal() const override { return {}; }

    QList<QStringList> texts;
    QSet<int> storedColumns;
};

// Columns of every kind the walk treats apart, and values at their edges.
QStringList tableStatements(bool mysql) {
    const QString columns =
        mysql ? u"[番号] int primary key, [零埋め] int(5) zerofill, [整数] bigint, [文字] varchar(20),"
                u" [小数] decimal(12,3), [浮動] double, [日付] date, [日時] datetime(3), [時刻] time,"
                u" [真偽] tinyint(1), [印] varchar(5)"_s
              : u"[番号] int primary key, [零埋め] smallint, [整数] bigint, [文字] varchar(20),"
                u" [小数] decimal(12,3), [浮動] double precision, [日付] date, [日時] timestamp, [時刻] time,"
                u" [真偽] boolean, [印] varchar(5)"_s;
    const QString yes = mysql ? u"1"_s : u"true"_s;
    return {u"create table [値] ("_s + columns + u')',
            u"insert into [値] values (1, 7, -9223372036854775807, '東京, \"本社\"', -0.5, 1e20,"
            u" '2024-01-02', '2024-01-02 00:04:05.250', '00:00:01', "_s +
                yes + u", null)"_s,
            u"insert into [値] values (2, 0, 0, '', 1234567.125, -2.5, '1999-12-31',"
            u" '1999-12-31 23:59:59.000', '23:59:59', null, null)"_s,
            u"insert into [値] values (3, null, null, null, null, null, null, null, null, null, null)"_s,
            // An hour and a fraction with zeros in front, the first year.
            u"insert into [値] values (4, 1, 1, 'a', 0, 0, '0001-01-01', '0001-01-01 09:00:00.001',"
            u" '09:08:07', "_s +
                yes + u", null)"_s};
}

} // namespace

class TestSourceWalk final : public QObject {
    Q_OBJECT

private slots:
    void storedTextIsWhatTheValueGives_data();
    void storedTextIsWhatTheValueGives();
    void aFullDiskMidwayKeepsTheOldFile_data() { corvane::test::addKindRows(); }
    void aFullDiskMidwayKeepsTheOldFile();
};

void TestSourceWalk::storedTextIsWhatTheValueGives_data() {
    QTest::addColumn<ServerKind>("kind");
    QTest::addColumn<QLocale>("locale");
    for (const ServerKind kind : corvane::AllServerKinds) {
        const QByteArray name = serverKindText(kind).toUtf8();
        QTest::addRow("%s, C locale", name.constData()) << kind << QLocale::c();
        QTest::addRow("%s, Japanese", name.constData()) << kind << QLocale(QLocale::Japanese, QLocale::Japan);
        // A decimal comma: exact numbers are no longer written as stored.
        QTest::addRow("%s, German", name.constData()) << kind << QLocale(QLocale::German, QLocale::Germany);
    }
}

void TestSourceWalk::storedTextIsWhatTheValueGives() {
    QFETCH(ServerKind, kind);
    QFETCH(QLocale, locale);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp(tableStatements(isMySql(env))));
    CHECK_DONE(session.open(u"値"_s));
    ClientDataSet &dataSet = session.dataSet;
    const int mark = dataSet.fieldIndex(u"印"_s);
    QList<int> columns;
    for (int column = 0; column < dataSet.fields().size(); ++column) {
        if (column != mark)
            columns.append(column);
    }

    RecordingSink asRead;
    QCOMPARE(SourceWalk(dataSet, columns, locale).run(asRead).outcome, WalkOutcome::Completed);
    // A pending change in every row: now each value goes through the value.
    for (int row = 0; row < dataSet.rowCount(); ++row)
        QVERIFY(session.set(row, u"印"_s, u"済"_s));
    dataSet.post();
    RecordingSink asChanged;
    QCOMPARE(SourceWalk(dataSet, columns, locale).run(asChanged).outcome, WalkOutcome::Completed);

    QCOMPARE(asChanged.storedColumns, QSet<int>());
    QCOMPARE(asRead.texts, asChanged.texts);
    // Text is always written as stored, and so is a date and time: MariaDB
    // stores every value as its text, Firebird a timestamp.
    const int text = static_cast<int>(columns.indexOf(dataSet.fieldIndex(u"文字"_s)));
    QVERIFY(asRead.storedColumns.contains(text));
    const int date = static_cast<int>(columns.indexOf(dataSet.fieldIndex(u"日時"_s)));
    QVERIFY(asRead.storedColumns.contains(date));
    if (isMySql(env)) {
        // The server sends a ZEROFILL column's 7 as "00007"; the grid shows 7.
        const int zeroFilled = static_cast<int>(columns.indexOf(dataSet.fieldIndex(u"零埋め"_s)));
        QCOMPARE(asRead.texts.at(0).at(zeroFilled), u"7"_s);
    }
}

// A file bigger than one piece fails while the walk is still reading rows.
void TestSourceWalk::aFullDiskMidwayKeepsTheOldFile() {
    QFETCH(ServerKind, kind);
    CORVANE_REQUIRE_SERVER(env, kind);
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [長文] ([番号] int primary key, [本文] varchar(8000))"_s}));
    const QString longText = u"受注明細"_s.repeated(1000); // 12,000 bytes of UTF-8
    for (int row = 1; row <= 200; ++row)
        CHECK_DONE(session.scratch.exec(session.sql(u"insert into [長文] values (?, ?)"_s), {row, longText}));
    CHECK_DONE(session.open(u"長文"_s));
    ClientDataSet &dataSet = session.dataSet;
    QVERIFY(dataSet.moveTo(5));

    QTemporaryDir folder;
    const QString path = folder.filePath(u"長文.csv"_s);
    corvane::test::writeBytes(path, "old\r\n"_ba);
    QString error;
    {
        corvane::test::FileSizeLimit limit(512 * 1024);
        QVERIFY(limit.active());
        try {
            corvane::WholeFileWriter file(path);
            corvane::CsvWriter writer(corvane::EncodedInto(file, "UTF-8"_ba));
            SourceWalk(dataSet, {0, 1}).run(writer);
            QFAIL("the walk went on past a failed write");
        } catch (const corvane::CorvaneError &failure) {
            error = failure.text();
        }
    }
    QVERIFY2(error.contains(u"に書き込めません"_s), qPrintable(error));
    QCOMPARE(corvane::test::readBytes(path), "old\r\n"_ba);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"長文.csv"_s});
    QCOMPARE(dataSet.currentRow(), 0);
}

QTEST_GUILESS_MAIN(TestSourceWalk)
#include "tst_source_walk.moc"
