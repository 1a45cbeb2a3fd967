// The record writer of the report layer: the shared string table split
// across CONTINUE records, its EXTSST index, the string pool; and the
// structural checker that the end-to-end tests rely on, shown to catch the
// faults it is meant to catch.
#include "BiffChecker.h"
#include "SharedStrings.h"
#include "StringPool.h"
#include "XlsFiles.h"
#include "XlsReport3.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace corvane;
using namespace Qt::StringLiterals;

// QTest::addColumn and QFETCH carry test data through the meta-type system, so the function type
// is declared to it here. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::function<void(QByteArray &)>)

namespace {

using Mutation = std::function<void(QByteArray &)>;

QString repeated(const QString &piece, qsizetype count) {
    return piece.repeated(count);
}

// Little-endian pieces of hand-made records.
QByteArray u16(quint16 value) {
    // BIFF numbers are stored low byte first: 0x00FC becomes the bytes FC 00.
    QByteArray bytes(2, '\0');
    bytes[0] = char(value & 0xFF);
    bytes[1] = char(value >> 8);
    return bytes;
}
QByteArray u32(quint32 value) {
    return u16(quint16(value & 0xFFFF)) + u16(quint16(value >> 16));
}
// A BIFF record is a 4-byte header, type then data size, followed by the data. The size is cut to
// 16 bits, so data must stay below 65,536 bytes. The 8,224-byte limit is not applied here, which
// lets a test build a record that breaks it.
QByteArray record(quint16 type, const QByteArray &data) {
    return u16(type) + u16(quint16(data.size())) + data;
}
QByteArray wide(const QString &text) {
    QByteArray bytes;
    // Works on UTF-16 units, not characters: one emoji gives two surrogates and so four bytes,
    // which a test can cut in the middle.
    for (const QChar c : text)
        bytes += u16(c.unicode());
    return bytes;
}

// Overwrites four bytes in place, so the stream keeps its length and the records after it keep
// their positions. The four bytes must already exist at that place.
void setU32(QByteArray &bytes, qsizetype at, quint32 value) {
    const QByteArray v = u32(value);
    bytes.replace(at, 4, v);
}
// Each byte goes through quint8 first, because char may be signed: a byte such as 0xFF would
// otherwise widen to a negative number and set all the higher bits.
quint32 getU32(const QByteArray &bytes, qsizetype at) {
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
           quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
}
quint16 getU16(const QByteArray &bytes, qsizetype at) {
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// The first record of the type at or after `from` (an index), in the
// stream's records.
test::BiffRecord find(const QByteArray &stream, quint16 type, int skip = 0) {
    for (const test::BiffRecord &r : test::biffRecords(stream)) {
        // The right side of && runs only on a type match, so skip counts records of this type
        // alone: find(s, 0x000A, 1) passes over the first EOF and returns the second.
        if (r.type == type && skip-- == 0)
            return r;
    }
    // A default record stands for "not found". The mutations use the offset without testing for
    // this, so they rely on the sample holding the record they ask for.
    return {};
}

} // namespace

// Qt Test runs initTestCase once before the other slots and skips them if it fails. A slot ending
// in _data fills a table of rows, and the slot of the same name without the suffix then runs once
// for each row, reading the columns with QFETCH.
class TestXlsRecords final : public QObject {
    Q_OBJECT

    // A report's output: the corvane.xls template with 40 rows of 3 columns,
    // read once for the checker's own tests.
    QByteArray m_sample;

private slots:
    void initTestCase() {
        // The folder and the file in it are deleted when this method returns, so the stream is
        // read into m_sample before that.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray output = folder.filePath(u"sample.xls"_s).toUtf8();
        qint32 handle = 0;
        QCOMPARE(XlsReportCreate(0, &handle), XlsReportOk);
        QCOMPARE(XlsReportPutFileName(handle, CORVANE_TEMPLATE_FILE), XlsReportOk);
        QCOMPARE(XlsReportStartFile(handle), XlsReportOk);
        QCOMPARE(XlsReportPageBegin(handle, "all", "1"), XlsReportOk);
        // The values run from 0 to 119, all different, so each cell needs its own string. Forty
        // rows also exceed the 32 rows of one row block, which gives the sheet the second DBCELL
        // that a fault test alters.
        for (int r = 0; r < 40; ++r) {
            for (int c = 0; c < 3; ++c) {
                QCOMPARE(XlsReportCell(handle, "**data", c, r), XlsReportOk);
                QCOMPARE(XlsReportPutValueString(handle, QByteArray::number(r * 3 + c).constData()),
                         XlsReportOk);
            }
        }
        QCOMPARE(XlsReportPageEnd(handle), XlsReportOk);
        QCOMPARE(XlsReportOutFile(handle, output.constData(), 97), XlsReportOk);
        QCOMPARE(XlsReportRelease(handle), XlsReportOk);
        QString why;
        m_sample = test::readWorkbookStream(QString::fromUtf8(output), &why);
        QVERIFY2(!m_sample.isEmpty(), qPrintable(why));
    }

    // Strings appended to a new table come back whole from an independent
    // decoder and from the layer's own, with no record over 8,224 bytes and
    // no split that readers reject; the EXTSST built on them matches.
    void splitsStrings_data() {
        QTest::addColumn<QStringList>("strings");

        // One character but two UTF-16 units, four bytes in 16-bit form, which must not be parted
        // by a record boundary.
        const QString emoji = u"😀"_s;
        // A first string of `lead` characters leaves 8,213 - lead bytes of the
        // SST record for the next string's header and characters.
        for (const int lead : {8200, 8205, 8207, 8208, 8209, 8210, 8211, 8212, 8213}) {
            // The 8,213 is 8,224 less 8 bytes of counts and 3 of string header. A lead of 8,210
            // leaves 3 bytes, a header and nothing else; 8,211 leaves too few for a header; 8,209
            // leaves room for a header and one 8-bit character but only half a 16-bit one; 8,208
            // leaves room for a header and half a surrogate pair.
            const QString first = repeated(u"a"_s, lead);
            QTest::addRow("8-bit after %d", lead) << QStringList{first, repeated(u"b"_s, 20)};
            QTest::addRow("16-bit after %d", lead) << QStringList{first, repeated(u"日"_s, 20)};
            QTest::addRow("surrogate pairs after %d", lead) << QStringList{first, repeated(emoji, 10)};
            // The x moves the pairs on by one unit, so the boundary falls differently within them.
            // After 8,205, 5 bytes follow the header: pairs alone fit one whole pair there, while
            // behind the x only half a pair would fit.
            QTest::addRow("a character then pairs after %d", lead)
                << QStringList{first, u"x"_s + repeated(emoji, 10)};
            // An empty string is a header with no character that must stay beside it. The string
            // after it shows that reading goes on at the right byte.
            QTest::addRow("empty after %d", lead) << QStringList{first, QString(), u"c"_s};
        }
        // 8,213 one-byte characters fill the SST record exactly, and 8,214 leave one for a
        // CONTINUE. In 16-bit form the SST record holds 4,106 characters and a CONTINUE, after its
        // flags byte, 4,111, so lengths above 8,217 need a third record.
        for (const int length : {8213, 8214, 8219, 8220, 8221, 8222, 8223, 8224, 8225, 9000}) {
            QTest::addRow("one 8-bit string of %d", length) << QStringList{repeated(u"z"_s, length)};
            QTest::addRow("one 16-bit string of %d", length) << QStringList{repeated(u"表"_s, length)};
            QTest::addRow("two 8-bit strings of %d", length)
                << QStringList{repeated(u"y"_s, length), repeated(u"w"_s, length)};
        }
        // With offset 0 the two headers leave 8,210 bytes of the SST record for the pairs: 2,052
        // pairs and half of another. With offset 1 they leave 8,209: 2,052 pairs and one odd byte.
        // The long strings then carry this over several more records.
        for (const int offset : {0, 1}) {
            QTest::addRow("pairs over records, shifted by %d", offset)
                << QStringList{repeated(u"a"_s, offset), repeated(emoji, 4500), repeated(emoji, 4500)};
        }
        QTest::newRow("ISO-8859-1 stays 8-bit, euro makes 16-bit")
            << QStringList{repeated(u"é"_s, 9000), repeated(u"€"_s, 9000), u"ÿ"_s};
        QTest::newRow("longest cell text") << QStringList{repeated(u"字"_s, 32767), repeated(u"q"_s, 32767)};

        // The fixed seed gives the same strings in each run, so a failure can be repeated.
        QRandomGenerator random(20240101);
        const QStringList pieces{u"a"_s, u"é"_s, u"日本"_s, emoji, u" "_s, u"€"_s};
        QStringList strings;
        for (int i = 0; i < 400; ++i) {
            QString text;
            // Lengths are drawn from 0 to 599, so empty strings can occur. Whole pieces are added
            // until the length is reached, which keeps surrogate pairs intact and can take a text
            // one unit past it.
            const int length = random.bounded(0, 600);
            while (text.size() < length)
                text += pieces[random.bounded(qsizetype(pieces.size()))];
            strings << text;
        }
        QTest::newRow("400 random strings") << strings;
    }

    void splitsStrings() {
        QFETCH(QStringList, strings);
        xls::SstBuilder builder;
        for (const QString &text : strings)
            builder.append(text);
        // The 7 is the total number of references, which finish takes from the caller. It differs
        // from the number of strings in every row, so a mix-up with the unique count would show
        // below.
        const QByteArray records = builder.finish(7);

        for (const test::BiffRecord &r : test::biffRecords(records))
            QVERIFY2(r.size <= 8224, qPrintable(u"record of %1 bytes"_s.arg(r.size)));
        QStringList problems;
        const test::SstContent table = test::decodeSst(records, problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(table.total, 7u);
        QCOMPARE(table.unique, quint32(strings.size()));
        QCOMPARE(table.strings, strings);

        std::vector<xls::SharedString> parsed;
        std::vector<xls::StringStart> starts;
        // parseSharedStrings returns a message on failure and nothing on success. value_or turns
        // success into an empty string, so a failed comparison prints the message.
        QCOMPARE(xls::parseSharedStrings(records, parsed, starts).value_or(QString()), QString());
        QCOMPARE(parsed.size(), std::size_t(strings.size()));
        // The string starts are known from three sides: the builder that wrote them, the layer's
        // parser and the test's decoder. The decoder is the measure for the other two.
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            QCOMPARE(parsed[i].text, strings[qsizetype(i)]);
            QCOMPARE(qsizetype(starts[i].position), table.starts[i]);
            QCOMPARE(qsizetype(builder.starts()[i].position), table.starts[i]);
            QCOMPARE(qsizetype(builder.starts()[i].recordStart), table.startRecords[i]);
        }

        // Both calls must get the same number, as the positions written with it are checked
        // against it. The problem list was empty up to here, so whatever it holds afterwards comes
        // from this check.
        test::checkExtSst(xls::buildExtSst(builder.starts(), 1000), 1000, table, problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The template's records stay byte for byte; new strings go on in its
    // last record and after it.
    void continuesTemplateTable_data() {
        QTest::addColumn<QStringList>("templateStrings");
        QTest::addColumn<QStringList>("newStrings");
        QTest::newRow("small table") << QStringList{u"**head"_s, u"**data"_s}
                                     << QStringList{u"a"_s, u"日本"_s};
        // Of the 9,000 characters 8,213 fit the SST record and 787 go on in a CONTINUE, so new
        // strings have to be added to that record and not to the first.
        QTest::newRow("table that ends in a CONTINUE")
            << QStringList{repeated(u"x"_s, 9000), u"**data"_s} << QStringList{repeated(u"長"_s, 5000)};
        // No byte is free in the only record, so the first new string has to open a CONTINUE.
        QTest::newRow("full last record")
            << QStringList{repeated(u"x"_s, 8213)} << QStringList{u"next"_s, repeated(u"😀"_s, 3)};
        // The template's table is then just the 8 bytes of counts, with no string start to go by.
        QTest::newRow("empty template table") << QStringList{} << QStringList{u"only"_s};
    }

    void continuesTemplateTable() {
        QFETCH(QStringList, templateStrings);
        QFETCH(QStringList, newStrings);
        xls::SstBuilder original;
        for (const QString &text : templateStrings)
            original.append(text);
        const QByteArray templateRecords = original.finish(3);

        std::vector<xls::SharedString> parsed;
        std::vector<xls::StringStart> starts;
        QCOMPARE(xls::parseSharedStrings(templateRecords, parsed, starts).value_or(QString()), QString());
        // Resumes from the template's bytes and the starts the parser found in them, the way a
        // table read from a file is extended. The total given to finish below replaces the
        // template's 3.
        xls::SstBuilder builder(templateRecords, starts);
        for (const QString &text : newStrings)
            builder.append(text);
        const QByteArray records = builder.finish(9);

        QStringList problems;
        const test::SstContent table = test::decodeSst(records, problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(table.strings, templateStrings + newStrings);
        QCOMPARE(table.total, 9u);
        // Every template record but the last is kept as it was; the last one
        // keeps its bytes and grows.
        const std::vector<test::BiffRecord> before = test::biffRecords(templateRecords);
        const std::vector<test::BiffRecord> after = test::biffRecords(records);
        for (std::size_t i = 0; i < before.size(); ++i) {
            // Leaves out each 4-byte header, since the last record's size may grow, and in the
            // first record the 8 bytes of counts, which change with the new strings. For the empty
            // table both ends are 12 and nothing is compared.
            const qsizetype dataStart = before[i].offset + 4 + (i == 0 ? 8 : 0);
            const qsizetype dataEnd = before[i].offset + 4 + before[i].size;
            QCOMPARE(records.mid(dataStart, dataEnd - dataStart),
                     templateRecords.mid(dataStart, dataEnd - dataStart));
            if (i + 1 < before.size())
                QCOMPARE(after[i].size, before[i].size);
        }
    }

    // Strings as other writers put them: formatting runs and phonetic data
    // (which go on without a flags byte), a header at the very end of a
    // record, 16-bit text that goes on as 8-bit.
    void decodesTemplateStrings_data() {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("plain");

        // The SST data starts with the total and then the unique count, here one string used once.
        const QByteArray counts = u32(1) + u32(1);
        // Flag 0x08 announces formatting runs, and their number, 2, follows the flags. Three of
        // the six characters are in the first record and three after the CONTINUE's flags byte.
        // Each run is 4 bytes, start and font; the second one opens the last record directly, so
        // reading a flags byte there would shift it.
        QTest::newRow("rich text over a CONTINUE, runs split")
            << record(0x00FC, counts + u16(6) + char(0x08) + u16(2) + "**h") +
                   record(0x003C, QByteArray(1, '\0') + "ead" + u32(0x00010000)) +
                   record(0x003C, u32(0x00020003))
            << QStringList{u"**head"_s} << QList<bool>{false};
        // Flags 0x05 join 0x01 for 16-bit text and 0x04 for phonetic data, whose size, 10, stands
        // as four bytes before the text. The reader has to step over those bytes after the
        // characters.
        QTest::newRow("phonetic data after 16-bit text")
            << record(0x00FC, counts + u16(2) + char(0x05) + u32(10) + wide(u"漢字"_s) + QByteArray(10, 'p'))
            << QStringList{u"漢字"_s} << QList<bool>{false};
        // The parser accepts this layout from a template, while the checker reports it in a
        // written output; see checkerFindsBadSplits_data.
        QTest::newRow("header at the end of a record")
            << record(0x00FC, counts + u16(6) + char(0x00)) + record(0x003C, QByteArray(1, '\0') + "**data")
            << QStringList{u"**data"_s} << QList<bool>{true};
        // The CONTINUE's flags byte sets the width for the rest of the string: 日本 takes two bytes
        // a character, then ab one byte each. The second string shows that the parser ends at the
        // right byte.
        QTest::newRow("16-bit text going on as 8-bit")
            << record(0x00FC, u32(2) + u32(2) + u16(4) + char(0x01) + wide(u"日本"_s)) +
                   record(0x003C, QByteArray(1, '\0') + "ab" + u16(1) + char(0) + "c")
            << QStringList{u"日本ab"_s, u"c"_s} << QList<bool>{true, true};
    }

    void decodesTemplateStrings() {
        QFETCH(QByteArray, records);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, plain);
        std::vector<xls::SharedString> parsed;
        std::vector<xls::StringStart> starts;
        QCOMPARE(xls::parseSharedStrings(records, parsed, starts).value_or(QString()), QString());
        QCOMPARE(parsed.size(), std::size_t(texts.size()));
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            QCOMPARE(parsed[i].text, texts[qsizetype(i)]);
            QCOMPARE(parsed[i].plain, plain[qsizetype(i)]);
        }
    }

    void refusesDamagedTables_data() {
        QTest::addColumn<QByteArray>("records");
        QTest::newRow("fewer strings than counted")
            << record(0x00FC, u32(2) + u32(2) + u16(1) + char(0) + "a");
        QTest::newRow("bytes beyond the count") << record(0x00FC, u32(1) + u32(1) + u16(1) + char(0) + "ab");
        QTest::newRow("string past the end") << record(0x00FC, u32(1) + u32(1) + u16(5) + char(0) + "ab");
        // The flag asks for two bytes a character, and the record ends after one.
        QTest::newRow("half a 16-bit character") << record(0x00FC, u32(1) + u32(1) + u16(1) + char(1) + "a");
    }

    void refusesDamagedTables() {
        QFETCH(QByteArray, records);
        std::vector<xls::SharedString> parsed;
        std::vector<xls::StringStart> starts;
        // A value means a message, that is, refusal. Its wording is not compared.
        QVERIFY(xls::parseSharedStrings(records, parsed, starts).has_value());
    }

    // The expected sizes follow count / 128 + 1 in whole numbers, with 8 as the least: 1,023 gives
    // 8, 1,024 gives 9 and 20,000 gives 157. Entries are the count divided by the bucket size,
    // rounded up, so 1,024 strings in buckets of 9 make 114, and the number stays within 128.
    void extSstBuckets_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("bucket");
        QTest::addColumn<int>("entries");
        QTest::newRow("no strings") << 0 << 8 << 0;
        QTest::newRow("one") << 1 << 8 << 1;
        QTest::newRow("one bucket full") << 8 << 8 << 1;
        QTest::newRow("one more") << 9 << 8 << 2;
        QTest::newRow("last with buckets of 8") << 1023 << 8 << 128;
        QTest::newRow("first with larger buckets") << 1024 << 9 << 114;
        QTest::newRow("20,000") << 20000 << 157 << 128;
    }

    void extSstBuckets() {
        QFETCH(int, count);
        QFETCH(int, bucket);
        QFETCH(int, entries);
        xls::SstBuilder builder;
        for (int i = 0; i < count; ++i)
            builder.append(u"文字列 %1"_s.arg(i));
        const QByteArray records = builder.finish(0);
        const QByteArray extSst = xls::buildExtSst(builder.starts(), 300);
        // An EXTSST has the 4-byte header, two bytes of bucket size, then 8 bytes per entry. The
        // size in its header counts all but the header itself, hence 2 + 8 * entries.
        QCOMPARE(getU16(extSst, 4), quint16(bucket));
        QCOMPARE(extSst.size(), 6 + 8 * entries);
        QCOMPARE(getU16(extSst, 2), quint16(2 + 8 * entries));
        QStringList problems;
        test::checkExtSst(extSst, 300, test::decodeSst(records, problems), problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Equal texts share one index; the template's strings keep theirs; new
    // ones follow the template's in order; UTF-8 that is not valid becomes
    // U+FFFD.
    void poolsStrings() {
        // The 3 is the size of the template's table, so indexes 0 to 2 belong to it and the first
        // new text gets 3.
        xls::StringPool pool(3);
        pool.seed(u"**head"_s, 0);
        pool.seed(u"tmpl"_s, 2);
        pool.seed(u"tmpl"_s, 1); // a later equal one is not used
        // The text was seeded at 2 and then at 1: the first seed wins, not the lower index.
        QCOMPARE(pool.add(u"tmpl"_s), 2u);
        QCOMPARE(pool.add(u"new"_s), 3u);
        QCOMPARE(pool.add(u"日本"_s), 4u);
        QCOMPARE(pool.add(u"new"_s), 3u);
        // stage converts the UTF-8 and shows the result; addStaged then looks that text up or adds
        // it. These bytes spell the text added above, so the index is 4 again and the pool does
        // not grow.
        QCOMPARE(pool.stage("\xE6\x97\xA5\xE6\x9C\xAC").toString(), u"日本"_s);
        QCOMPARE(pool.addStaged(), 4u);
        QCOMPARE(pool.stage("a\xFF").toString(), u"a\uFFFD"_s);
        QCOMPARE(pool.addStaged(), 5u);
        for (int i = 0; i < 5000; ++i) // past several growths of the table
            QCOMPARE(pool.add(u"v%1"_s.arg(i)), quint32(6 + i));
        // Growth must keep the earlier indexes: v0 got 6, so v17 is still found at 23.
        QCOMPARE(pool.add(u"v17"_s), 23u);
        QCOMPARE(pool.newCount(), 5003u);
        // newString counts from the first new text, not from the start of the table: 0 is index 3
        // and 2 is index 5. The 5,003 are the 5,000 of the loop and the three before it.
        QCOMPARE(pool.newString(0).toString(), u"new"_s);
        QCOMPARE(pool.newString(2).toString(), u"a\uFFFD"_s);
    }

    // Texts whose characters all fit one byte are pooled and written in
    // that form, others in two bytes a character; either kind read back the
    // same from the table, also where one fills a record exactly, ends one
    // byte short of it, or goes on in the next.
    void poolsTextsOfBothWidths() {
        // Without template strings the index of each text equals its place in the list, which the
        // loops below depend on.
        xls::StringPool pool(0);
        const QStringList texts = {
            repeated(u"a"_s, 8213),  // the SST record's data to its last byte
            repeated(u"é"_s, 8221),  // a whole CONTINUE record
            repeated(u"日"_s, 4110), // a CONTINUE record but one byte
            u"x"_s,
            repeated(u"ÿ"_s, 9000) + u"本"_s,
            repeated(u"b"_s, 20000),
            repeated(u"本"_s, 5000) + u"a"_s,
            u""_s,
            u"é"_s,
        };
        // The expected form of each text in order. One character beyond U+00FF makes the whole
        // text wide, wherever it stands. The local name hides the helper function wide in this
        // method.
        const QList<bool> wide = {false, false, true, false, true, false, true, false, false};
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const xls::PoolText staged = pool.stage(texts[i].toUtf8());
            QCOMPARE(staged.isWide(), wide[i]);
            QCOMPARE(staged.size(), texts[i].size());
            QCOMPARE(staged.toString(), texts[i]);
            QCOMPARE(pool.addStaged(), quint32(i));
        }
        // Both texts were pooled through stage; adding them as UTF-16 must find the same entries,
        // so the two ways in have to agree on equality.
        QCOMPARE(pool.add(repeated(u"é"_s, 8221)), 1u);
        QCOMPARE(pool.add(u"x"_s), 3u);

        xls::SstBuilder builder;
        for (quint32 i = 0; i < pool.newCount(); ++i) {
            const xls::PoolText text = pool.newString(i);
            QCOMPARE(text.isWide(), wide[i]);
            if (text.isWide())
                builder.append(text.utf16());
            else
                builder.append(text.latin1());
        }
        const QByteArray records = builder.finish(9);
        QStringList problems;
        const test::SstContent table = test::decodeSst(records, problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(table.strings, texts);
        const std::vector<test::BiffRecord> parts = test::biffRecords(records);
        // Ends the test here if there are too few records, before the indexing below.
        QVERIFY(parts.size() > 6);
        // The sizes by count: 8 + 3 + 8,213 is 8,224, then 3 + 8,221 is 8,224, then 3 + 2 * 4,110
        // is 8,223. The one byte left in the third cannot hold the next header, so that record
        // ends short.
        QCOMPARE(parts[0].size, quint16(8224));
        QCOMPARE(parts[1].size, quint16(8224));
        QCOMPARE(parts[2].size, quint16(8223));
        // The same strings as UTF-16 make the same records.
        xls::SstBuilder sixteen;
        for (const QString &text : texts)
            sixteen.append(QStringView(text));
        QCOMPARE(sixteen.finish(9), records);
    }

    // The checker passes a sound output and finds each fault put into it.
    void checkerFindsFaults_data() {
        QTest::addColumn<Mutation>("mutation");
        QTest::addColumn<QString>("expected");

        // An empty expected text means that the checker must report nothing.
        QTest::newRow("sound") << Mutation([](QByteArray &) {}) << QString();
        // In all these mutations offset is the start of the record header, so its data begins at
        // offset + 4. For BOUNDSHEET that is the stream position of the sheet's BOF.
        QTest::newRow("BOUNDSHEET off by 4") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x0085);
            setU32(s, r.offset + 4, getU32(s, r.offset + 4) + 4);
        }) << u"BOUNDSHEET"_s;
        // In the SST the total count is at offset + 4 and the unique count at offset + 8.
        QTest::newRow("cstUnique one short") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x00FC);
            setU32(s, r.offset + 8, getU32(s, r.offset + 8) - 1);
        }) << u"cstUnique"_s;
        QTest::newRow("cstTotal one over") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x00FC);
            setU32(s, r.offset + 4, getU32(s, r.offset + 4) + 1);
        }) << u"cstTotal"_s;
        // The first entry follows the header and the bucket size, at offset + 6, and starts with a
        // stream position.
        QTest::newRow("EXTSST position off") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x00FF);
            setU32(s, r.offset + 6, getU32(s, r.offset + 6) + 1);
        }) << u"EXTSST"_s;
        // After the header INDEX holds four reserved bytes, the first row, the row after the last
        // at + 12, the DEFCOLWIDTH position at + 16, and from + 20 the DBCELL positions. This and
        // the next two mutations each alter one of these.
        QTest::newRow("INDEX misses a DBCELL") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x020B);
            setU32(s, r.offset + 20, getU32(s, r.offset + 20) + 4);
        }) << u"INDEX entry"_s;
        QTest::newRow("INDEX misses DEFCOLWIDTH") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x020B);
            setU32(s, r.offset + 16, getU32(s, r.offset + 16) + 2);
        }) << u"ibXF"_s;
        QTest::newRow("INDEX row range short") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x020B);
            setU32(s, r.offset + 12, getU32(s, r.offset + 12) - 1);
        }) << u"INDEX rows"_s;
        // DBCELL holds a 4-byte distance back to its first ROW and then 2-byte cell offsets, the
        // second of them at offset + 10. Adding 14, the size of one LABELSST record, makes it
        // point one cell too far.
        QTest::newRow("DBCELL misses a row's first cell") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x00D7, 1);
            s[r.offset + 10] = char(s[r.offset + 10] + 14);
        }) << u"DBCELL"_s;
        // A ROW record takes 20 bytes, header included, so the distance now reaches one ROW's
        // length too far back.
        QTest::newRow("DBCELL misses its first ROW") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x00D7);
            setU32(s, r.offset + 4, getU32(s, r.offset + 4) + 20);
        }) << u"point back"_s;
        QTest::newRow("DIMENSIONS one row short") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x0200);
            setU32(s, r.offset + 8, getU32(s, r.offset + 8) - 1);
        }) << u"DIMENSIONS"_s;
        // The column after the row's last one is at offset + 8. Only its low byte is changed, here
        // in the fourth ROW.
        QTest::newRow("ROW one column short") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x0208, 3);
            s[r.offset + 8] = char(s[r.offset + 8] - 1);
        }) << u"ROW"_s;
        // Swaps the column numbers of two neighbouring LABELSST records. The first must be saved
        // before it is overwritten.
        QTest::newRow("cells out of order") << Mutation([](QByteArray &s) {
            const auto a = find(s, 0x00FD, 4);
            const auto b = find(s, 0x00FD, 5);
            const QByteArray columnA = s.mid(a.offset + 6, 2);
            s.replace(a.offset + 6, 2, s.mid(b.offset + 6, 2));
            s.replace(b.offset + 6, 2, columnA);
        }) << u"out of order"_s;
        QTest::newRow("LABELSST beyond the table") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x00FD, 2);
            setU32(s, r.offset + 10, 100000);
        }) << u"names a string"_s;
        // Inserted in front of the EOF, the record leaves everything before it in place, so the
        // positions of those records stay right.
        QTest::newRow("record over 8,224 bytes") << Mutation([](QByteArray &s) {
            const auto r = find(s, 0x000A, 1); // the sheet's EOF
            s.insert(r.offset, record(0x1234, QByteArray(9000, 'x')));
        }) << u"over 8,224"_s;
    }

    void checkerFindsFaults() {
        QFETCH(Mutation, mutation);
        QFETCH(QString, expected);
        // A copy, so that each row starts from the unchanged sample.
        QByteArray stream = m_sample;
        mutation(stream);
        const QStringList problems = test::checkWorkbookStream(stream);
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
            return;
        }
        // One fault can cause several reports, so it is enough that one of them contains the
        // expected text.
        QVERIFY2(!problems.filter(expected).isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Splits that readers reject or Excel repairs, in hand-made tables.
    void checkerFindsBadSplits_data() {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QString>("expected");
        const QByteArray counts = u32(1) + u32(1);
        // The SST record ends after the low byte of the first character, and its high byte comes
        // after the CONTINUE's flags byte. The length 3 is given because the literal contains zero
        // bytes, where it would otherwise end.
        QTest::newRow("16-bit character split")
            << record(0x00FC, counts + u16(2) + char(1) + "a") +
                   record(0x003C, QByteArray(1, '\1') + QByteArray("\0b\0", 3))
            << u"splits a 16-bit"_s;
        // Each half is a whole 16-bit unit, so only a check for surrogates can notice this split.
        QTest::newRow("surrogate pair split")
            << record(0x00FC, counts + u16(2) + char(1) + wide(u"😀"_s).left(2)) +
                   record(0x003C, QByteArray(1, '\1') + wide(u"😀"_s).mid(2))
            << u"surrogate"_s;
        QTest::newRow("header without its first character")
            << record(0x00FC, counts + u16(1) + char(0)) + record(0x003C, QByteArray(1, '\0') + "a")
            << u"without its first"_s;
        // The b stands where the CONTINUE's flags byte belongs, so it is read as flags.
        QTest::newRow("flags byte missing")
            << record(0x00FC, counts + u16(2) + char(0) + "a") + record(0x003C, "b") << u"flags"_s;
    }

    void checkerFindsBadSplits() {
        QFETCH(QByteArray, records);
        QFETCH(QString, expected);
        QStringList problems;
        // The decoded table is not used; only the problems noted on the way count.
        test::decodeSst(records, problems);
        QVERIFY2(!problems.filter(expected).isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXlsRecords)
#include "tst_xlsreport_records.moc"
