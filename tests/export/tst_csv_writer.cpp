/*
 * Drives the CSV writer and the helpers around it with tables of input and expected bytes. field()
 * and utf8Field() reach the two ways of adding a single value, while csvOf() goes through the
 * whole order of begin, headers, rounds and finish, and returns the file from memory or joined
 * from the pieces handed out. The writer's own output is UTF-8, so conversion to another character
 * set is tested apart from it. The last tests cover the locale's character set, the target path
 * and the proposed name.
 */
#include "CharacterLocale.h"
#include "CsvWriter.h"
#include "ExportFormat.h"
#include "LocaleCharset.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace corvane;
using corvane::test::CharacterLocale;

namespace {

// The encoder turns UTF-16 into UTF-8 while the field is appended. QStringEncoder carries state
// between calls, so a new one each time keeps half a surrogate pair at the end of one text from
// reaching the next.
QByteArray field(const QString &text) {
    QByteArray buffer;
    QStringEncoder encoder(QStringEncoder::Utf8);
    CsvWriter::appendField(buffer, text, encoder);
    return buffer;
}

// Takes the overload for text that is UTF-8 already and needs no encoder. It must give the same
// bytes as field(), or the quoting would depend on the form a value arrives in.
QByteArray utf8Field(const QString &text) {
    QByteArray buffer;
    CsvWriter::appendField(buffer, text.toUtf8());
    return buffer;
}

// Writes a whole file through the writer as the walk drives it; with
// `pieces`, the writer hands the file out into it as it goes.
QByteArray csvOf(const QStringList &names, const QList<QStringList> &rows, int failingRound = -1,
                 QByteArrayList *pieces = nullptr) {
    // Without a callback the file is read from the writer through utf8(). With one, toByteArray()
    // copies each piece, because a QByteArrayView does not own the bytes it points to.
    CsvWriter writer =
        pieces ? CsvWriter([pieces](QByteArrayView piece) { pieces->append(piece.toByteArray()); })
               : CsvWriter();
    // The row count includes a round that will fail, so it can be higher than the number of lines
    // left in the file.
    writer.begin(static_cast<int>(names.size()), static_cast<int>(rows.size()));
    for (int c = 0; c < names.size(); ++c)
        writer.header(c, names.at(c));
    for (int r = 0; r < rows.size(); ++r) {
        writer.beginRound(r);
        for (int c = 0; c < rows.at(r).size(); ++c)
            writer.cell(r, c, rows.at(r).at(c));
        // The round's cells have been passed on by now, so abandonRound() has a begun line to take
        // back. Rows after it are not tried. Rounds count from 0, so the default of -1 matches
        // none.
        if (r == failingRound) {
            writer.abandonRound(r);
            break;
        }
        writer.endRound(r);
    }
    writer.finish();
    // Both results are read after finish(), so a piece handed out that late is still part of the
    // join.
    return pieces ? pieces->join() : writer.utf8().toByteArray();
}

} // namespace

// The CSV text: quoting only where a reader would otherwise split a value,
// CR LF after every line, a failed round leaving nothing; the file's
// character set; the target file name.
class TestCsvWriter final : public QObject {
    Q_OBJECT

private slots:
    void fieldsAreQuotedOnlyWhereAReaderWouldSplitThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << u"abc"_s << "abc"_ba;
        QTest::newRow("empty") << QString() << ""_ba;
        QTest::newRow("leading and trailing blanks kept") << u"  a b "_s << "  a b "_ba;
        QTest::newRow("Japanese") << u"受注 一覧"_s << "受注 一覧"_ba;
        QTest::newRow("comma") << u"x,y"_s << "\"x,y\""_ba;
        QTest::newRow("quote doubled") << u"say \"hi\""_s << "\"say \"\"hi\"\"\""_ba;
        // Four quotes from one: the value's own quote is doubled, and one more goes on either
        // side.
        QTest::newRow("only a quote") << u"\""_s << "\"\"\"\""_ba;
        QTest::newRow("line feed") << u"a\nb"_s << "\"a\nb\""_ba;
        QTest::newRow("carriage return") << u"a\rb"_s << "\"a\rb\""_ba;
        QTest::newRow("blank with a comma") << u" ,"_s << "\" ,\""_ba;
        // Only the comma separates fields here, so a semicolon or a tab gives no reason to quote.
        QTest::newRow("semicolon and tab untouched") << u"a;\tb"_s << "a;\tb"_ba;
    }
    void fieldsAreQuotedOnlyWhereAReaderWouldSplitThem() {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QCOMPARE(field(text), written);
        QCOMPARE(utf8Field(text), written); // a stored cell's text
    }

    void linesEndWithCrLfAndAFailedRoundLeavesNothing_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<int>("failingRound");
        QTest::addColumn<QByteArray>("written");
        const QStringList names{u"id"_s, u"name"_s, u"memo"_s};
        QTest::newRow("no rows: the header alone")
            << names << QList<QStringList>{} << -1 << "id,name,memo\r\n"_ba;
        // An empty value is nothing between two commas: the second row, empty, " b", empty,
        // becomes ", b," and still has three fields.
        QTest::newRow("empty values keep their places")
            << names << QList<QStringList>{{u"1"_s, QString(), u"x,y"_s}, {QString(), u" b"_s, QString()}}
            << -1 << "id,name,memo\r\n1,,\"x,y\"\r\n, b,\r\n"_ba;
        // Round 1 fails after two of its three cells, so "2" and "c" must both disappear while the
        // finished line of round 0 stays.
        QTest::newRow("a failed round leaves no part of its line")
            << names << QList<QStringList>{{u"1"_s, u"a"_s, u"b"_s}, {u"2"_s, u"c"_s}} << 1
            << "id,name,memo\r\n1,a,b\r\n"_ba;
        // A value may end in half a surrogate pair (the grid keeps what was
        // typed): it becomes a replacement character in its own field.
        QTest::newRow("a lone surrogate stays in its value")
            << QStringList{u"a"_s} << QList<QStringList>{{u"x"_s + QChar(0xD83D)}, {u"漢"_s.repeated(256)}}
            << -1 << QByteArray("a\r\nx\xEF\xBF\xBD\r\n" + u"漢"_s.repeated(256).toUtf8() + "\r\n");
        QTest::newRow("field names are quoted too")
            << QStringList{u"a,b"_s, u"番号"_s} << QList<QStringList>{{u"1"_s, u"2"_s}} << -1
            << "\"a,b\",番号\r\n1,2\r\n"_ba;
    }
    void linesEndWithCrLfAndAFailedRoundLeavesNothing() {
        QFETCH(QStringList, names);
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, failingRound);
        QFETCH(QByteArray, written);
        QCOMPARE(csvOf(names, rows, failingRound), written);
    }

    // A file bigger than a piece goes out in pieces of whole lines (so a
    // character set conversion never splits a character), and a failed
    // round after a piece went out still leaves nothing of its line.
    void bigFileIsHandedOutInWholeLines() {
        const QStringList names{u"番号"_s, u"品名"_s};
        QList<QStringList> rows;
        // A late row takes 41 bytes: five digits, a comma, 33 bytes of quoted text and CR LF. The
        // file comes to about 1.6 MB.
        for (int row = 0; row < 40000; ++row)
            rows.append({QString::number(row), u"東京, \"本社\" 受注明細"_s});
        QByteArrayList pieces;
        // Round 39999 is the last one, so it fails when earlier pieces have long been handed out
        // and can't be taken back. The file must then end with row 39998.
        const QByteArray handedOut = csvOf(names, rows, 39999, &pieces);
        QVERIFY2(pieces.size() > 1, "the file went out in one piece");
        for (const QByteArray &piece : std::as_const(pieces))
            QVERIFY(piece.endsWith("\r\n"));
        QCOMPARE(handedOut, csvOf(names, rows, 39999));
        QVERIFY(handedOut.endsWith("39998,\"東京, \"\"本社\"\" 受注明細\"\r\n"));
    }

    void textIsWrittenInTheGivenCharacterSet_data() {
        QTest::addColumn<QByteArray>("codeset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("UTF-8 as it is, no byte-order mark") << "UTF-8"_ba << u"日本,é😀"_s << "日本,é😀"_ba;
        QTest::newRow("Shift_JIS") << "SHIFT_JIS"_ba << u"日本 abc"_s << "\x93\xfa\x96\x7b abc"_ba;
        // JIS X 0201, the single-byte part of Shift_JIS, has a yen sign and an overline at the
        // bytes of backslash and tilde. A strict table would therefore lose both characters of
        // this path.
        QTest::newRow("Shift_JIS keeps the backslash") << "SHIFT_JIS"_ba << u"C:\\a~"_s << "C:\\a~"_ba;
        QTest::newRow("Shift_JIS half-width kana") << "SHIFT_JIS"_ba << u"ｱ"_s << "\xb1"_ba;
        QTest::newRow("Shift_JIS circled digit (NEC)") << "SHIFT_JIS"_ba << u"①"_s << "\x87\x40"_ba;
        // One question mark stands for one character, not for one byte or UTF-16 unit: the emoji
        // is four bytes of UTF-8 and two units, yet gives a single "?".
        QTest::newRow("what Shift_JIS cannot hold") << "SHIFT_JIS"_ba << u"a😀é b"_s << "a?? b"_ba;
        QTest::newRow("EUC-JP") << "EUC-JP"_ba << u"日本"_s << "\xc6\xfc\xcb\xdc"_ba;
        QTest::newRow("Latin-1") << "ISO-8859-1"_ba << u"é€"_s << "\xe9?"_ba;
        QTest::newRow("a set iconv does not know keeps UTF-8") << "NO-SUCH-SET"_ba << u"日本"_s << "日本"_ba;
    }
    void textIsWrittenInTheGivenCharacterSet() {
        QFETCH(QByteArray, codeset);
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QCOMPARE(EncodeUtf8As(text.toUtf8(), codeset), written);
    }

    void bigTextConvertsWhole() {
        // Longer than any first guess of the output's size.
        const QString text = u"日本語,"_s.repeated(100000);
        const QByteArray written = EncodeUtf8As(text.toUtf8(), "SHIFT_JIS"_ba);
        // Three characters of two bytes and a comma make 7 bytes, against 10 in UTF-8. The exact
        // size shows that nothing was cut off or written twice between chunks.
        QCOMPARE(written.size(), 100000 * 7);
        QCOMPARE(written.left(7), "\x93\xfa\x96\x7b\x8c\xea,"_ba);
    }

    void theLocaleNamesTheCharacterSet_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QByteArray>("codeset");
        QTest::newRow("C counts as UTF-8") << "C"_ba
                                           << "UTF-8"_ba;
        QTest::newRow("C.UTF-8") << "C.UTF-8"_ba
                                 << "UTF-8"_ba;
        QTest::newRow("ja_JP.SJIS") << "ja_JP.SJIS"_ba
                                    << "SHIFT_JIS"_ba;
    }
    void theLocaleNamesTheCharacterSet() {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, codeset);
        // The object has to stay in scope until LocaleCodeset() is called below, which takes no
        // argument and depends on the locale in force.
        const CharacterLocale switched(locale.constData());
        if (!switched.isSet()) {
            // CI generates the locale (see .ci/run); elsewhere it may be missing.
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL(qPrintable(u"locale %1 missing"_s.arg(QString::fromLatin1(locale))));
            QSKIP("locale not generated on this machine (localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS)");
        }
        QCOMPARE(LocaleCodeset(), codeset);
    }

    void theExtensionIsAddedOnlyWhenMissing_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<QString>("path");
        QTest::newRow("report") << u"/t/report"_s << false << u"/t/report.csv"_s;
        QTest::newRow("report.csv") << u"/t/report.csv"_s << false << u"/t/report.csv"_s;
        QTest::newRow("REPORT.CSV") << u"/t/REPORT.CSV"_s << false << u"/t/REPORT.CSV"_s;
        // An extension other than the format's own counts as part of the name: it is kept and the
        // right one is added after it, so "report.xls" becomes "report.xls.csv".
        QTest::newRow("another extension") << u"/t/report.xls"_s << false << u"/t/report.xls.csv"_s;
        QTest::newRow("a trailing dot") << u"/t/report."_s << false << u"/t/report..csv"_s;
        QTest::newRow("csv without its dot") << u"/t/reportcsv"_s << false << u"/t/reportcsv.csv"_s;
        QTest::newRow("Japanese name") << u"/t/受注"_s << false << u"/t/受注.csv"_s;
        QTest::newRow("workbook") << u"/t/report"_s << true << u"/t/report.xls"_s;
        QTest::newRow("workbook Xls") << u"/t/report.Xls"_s << true << u"/t/report.Xls"_s;
    }
    void theExtensionIsAddedOnlyWhenMissing() {
        QFETCH(QString, chosen);
        QFETCH(bool, workbook);
        QFETCH(QString, path);
        QCOMPARE(ExportTargetPath(chosen, workbook ? XlsExportFormat() : CsvExportFormat()), path);
    }

    void theProposedNameIsTheLocalTime_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("name");
        // Two digits each for year, month, day, hour, minute and second: 25 March 2008, 14:05:09
        // gives 080325140509. Zeros in front are kept, so names of the same century sort by time.
        QTest::newRow("afternoon") << QDateTime(QDate(2008, 3, 25), QTime(14, 5, 9)) << u"080325140509"_s;
        QTest::newRow("midnight") << QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0)) << u"261231000000"_s;
        QTest::newRow("last second of the day")
            << QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59)) << u"000101235959"_s;
    }
    void theProposedNameIsTheLocalTime() {
        QFETCH(QDateTime, time);
        QFETCH(QString, name);
        QCOMPARE(TimestampFileName(time), name);
    }
};

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csv_writer.moc"
