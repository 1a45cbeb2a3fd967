/*
 * Rows go into a CompactRowStorage in two ways, as lists of variants or as raw server bytes, and
 * are read back by the id the append returned. Value rows are compared directly. Wire rows are
 * read as values through a decoder set for each column beforehand, while storedCells shows the
 * kept form without one. Each test builds its own store, so no state passes between them and their
 * order doesn't matter.
 */
#include "CompactRowStorage.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

using namespace corvane;

// The compact row store gives back every value exactly as it was put in:
// type, NULL against empty, and every digit, date and byte.
class TestCompactRowStorage final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs valuesComeBackExactly once per row added here, in a fresh store each time.
    void valuesComeBackExactly_data() {
        QTest::addColumn<QVariant>("value");
        // The lowest int is written as a subtraction because the literal 2147483648 doesn't fit in
        // an int.
        QTest::newRow("int") << QVariant(-2147483647 - 1);
        QTest::newRow("unsigned int") << QVariant(4294967295u);
        QTest::newRow("long long") << QVariant(qlonglong(-9223372036854775807LL));
        QTest::newRow("unsigned long long") << QVariant(qulonglong(18446744073709551615ULL));
        QTest::newRow("double") << QVariant(0.1);
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("Japanese text") << QVariant(u"受注 一覧、半角ｶﾅ"_s);
        QTest::newRow("empty text is not NULL") << QVariant(QString(u""_s));
        QTest::newRow("emoji") << QVariant(u"😀"_s);
        // A surrogate without its partner has no valid UTF-8 form, so a store that simply
        // converted text to UTF-8 would lose it.
        QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xD800)) + u"x"_s);
        // Two characters repeated 40000 times make 80000 UTF-16 units, or 240000 bytes in UTF-8.
        QTest::newRow("long text") << QVariant(u"長い"_s.repeated(40000));
        // The length is passed explicitly because the first byte is zero: measured as a C string,
        // the array would be empty.
        QTest::newRow("bytes with zeros") << QVariant(QByteArray("\0\xff\x01", 3));
        QTest::newRow("empty bytes") << QVariant(QByteArray(""));
        QTest::newRow("date") << QVariant(QDate(1, 1, 1));
        QTest::newRow("time with milliseconds") << QVariant(QTime(23, 59, 59, 999));
        QTest::newRow("local date and time") << QVariant(QDateTime(QDate(2008, 3, 25), QTime(14, 5, 9)));
        QTest::newRow("UTC date and time") << QVariant(QDateTime(QDate(2021, 3, 14), QTime(2, 30), Qt::UTC));
        QTest::newRow("offset date and time")
            << QVariant(QDateTime(QDate(2021, 3, 14), QTime(2, 30), Qt::OffsetFromUTC, 9 * 3600));
        QTest::newRow("zoned date and time")
            << QVariant(QDateTime(QDate(2021, 3, 14), QTime(3, 30), QTimeZone("Asia/Tokyo")));
        // This NULL still knows it is a QString, while the next one has no type at all; the
        // metaType comparison keeps the two apart.
        QTest::newRow("typed NULL") << QVariant(QMetaType::fromType<QString>());
        QTest::newRow("untyped NULL") << QVariant();
        QTest::newRow("other type") << QVariant(QStringList{u"a"_s});
    }
    void valuesComeBackExactly() {
        QFETCH(QVariant, value);
        // The tested value sits in column 1, so column 2 gives 42 only if the value's exact stored
        // length is stepped over.
        CompactRowStorage rows(3);
        // Between other cells, so the walk over a row is tested too.
        const QVariantList row{QVariant(u"前"_s), value, QVariant(42)};
        const RowId id = rows.appendRow(row);
        for (int column = 0; column < 3; ++column) {
            const QVariant back = rows.value(id, column);
            QCOMPARE(back.metaType(), row.at(column).metaType());
            QCOMPARE(back.isNull(), row.at(column).isNull());
            QCOMPARE(back, row.at(column));
            QCOMPARE(rows.isNull(id, column), row.at(column).isNull());
        }
        // QDateTime compares moments, not how they are expressed: 02:30 UTC equals 11:30 at offset
        // +9 hours. The time spec therefore needs a check of its own.
        if (value.metaType().id() == QMetaType::QDateTime)
            QCOMPARE(rows.value(id, 1).toDateTime().timeSpec(), value.toDateTime().timeSpec());
    }

    void rowsAreSetAgainAndReleased() {
        CompactRowStorage rows(2);
        const RowId first = rows.appendRow(QVariantList{1, u"a"_s});
        const RowId second = rows.appendRow(QVariantList{2, u"b"_s});
        // The new text is longer than the old one, so the next row must be shown to be unharmed.
        rows.setRow(first, QVariantList{10, u"longer than before"_s});
        QCOMPARE(rows.value(first, 1), QVariant(u"longer than before"_s));
        QCOMPARE(rows.value(second, 0), QVariant(2));
        // Releasing a row doesn't renumber the others: its id stays readable with NULL cells, and
        // rowCount still says 2.
        rows.releaseRow(second);
        QVERIFY(rows.isNull(second, 0));
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.value(first, 0), QVariant(10));
    }

    // Bytes from the server are kept as they came and read by the column's decoder.
    void wireCellsAreDecodedWhenRead() {
        CompactRowStorage rows(2);
        // A null data pointer means NULL, while a view of length zero with a valid pointer is an
        // empty value. Testing the size instead would turn empty text into NULL.
        rows.setWireDecoder(0, [](QByteArrayView bytes) {
            return bytes.data() ? QVariant(bytes.toByteArray().toLongLong())
                                : QVariant(QMetaType::fromType<qlonglong>());
        });
        rows.setWireDecoder(1, [](QByteArrayView bytes) {
            return bytes.data() ? QVariant(QString::fromUtf8(bytes))
                                : QVariant(QMetaType::fromType<QString>());
        });
        const RowId id = rows.appendWireRow(std::array{QByteArrayView("-12"), QByteArrayView("")});
        const RowId nulls = rows.appendWireRow(std::array{QByteArrayView(), QByteArrayView()});
        QCOMPARE(rows.value(id, 0), QVariant(qlonglong(-12)));
        QCOMPARE(rows.value(id, 1), QVariant(QString(u""_s)));
        QVERIFY(!rows.value(id, 1).isNull());
        QVERIFY(rows.isNull(nulls, 0));
        QCOMPARE(rows.value(nulls, 1).metaType(), QMetaType::fromType<QString>());
        QVERIFY(rows.value(nulls, 1).isNull());
        // A row set again after a commit holds values, not bytes.
        rows.setRow(id, QVariantList{qlonglong(5), u"五"_s});
        QCOMPARE(rows.value(id, 1), QVariant(u"五"_s));
    }

    // Cells of every length a length prefix grows at, rows bigger than a
    // chunk, and enough rows to fill several: each comes back whole, and so
    // does the row after it.
    void wireRowsOfEverySizeKeepTheirPlace() {
        // The pairs 127/128 and 16383/16384 lie on either side of 2^7 and 2^14; the last length is
        // 5 MiB.
        const QList<qsizetype> lengths{0, 1, 127, 128, 300, 16383, 16384, 70000, qsizetype(5) << 20};
        CompactRowStorage rows(3);
        for (int column = 0; column < 3; ++column)
            rows.setWireDecoder(column, [](QByteArrayView bytes) {
                return bytes.data() ? QVariant(bytes.toByteArray())
                                    : QVariant(QMetaType::fromType<QByteArray>());
            });
        const auto cell = [](qsizetype length, int seed) {
            QByteArray bytes(length, Qt::Uninitialized);
            // The seed shifts the byte pattern from cell to cell, so bytes read from a
            // neighbouring cell show up as a mismatch.
            for (qsizetype i = 0; i < length; ++i)
                bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
            return bytes;
        };
        QList<QList<QByteArray>> expected;
        int seed = 0;
        for (int round = 0; round < 40; ++round) {
            for (const qsizetype length : lengths) {
                // The 5 MiB cell is used only in rounds 0, 10, 20 and 30. That gives 40 * 8 + 4 =
                // 324 wire rows, and 648 rows with the value rows between them.
                if (length > 100000 && round % 10 != 0)
                    continue;
                const QList<QByteArray> row{cell(length, ++seed), QByteArray(), cell(round % 3, ++seed)};
                rows.appendWireRow(
                    std::array{QByteArrayView(row.at(0)), QByteArrayView(), QByteArrayView(row.at(2))});
                expected.append(row);
                // A row of values between them.
                rows.appendRow(QVariantList{QByteArray("v"), QVariant(), QByteArray::number(round)});
                // Column 1 is NULL in both kinds of row, so the loop below checks it with isNull
                // and never compares this empty array.
                expected.append({QByteArray("v"), QByteArray(), QByteArray::number(round)});
            }
        }
        QCOMPARE(rows.rowCount(), expected.size());
        std::array<StoredCell, 3> stored;
        for (qsizetype row = 0; row < expected.size(); ++row) {
            // Relies on ids being handed out from 0 in append order, with no row released in this
            // test.
            const auto id = static_cast<RowId>(row);
            QCOMPARE(rows.value(id, 0).toByteArray(), expected.at(row).at(0));
            QVERIFY(rows.isNull(id, 1));
            QCOMPARE(rows.value(id, 2).toByteArray(), expected.at(row).at(2));
            rows.storedCells(id, stored);
            QCOMPARE(stored[1].form, StoredCell::Form::Null);
            // Wire rows and value rows alternate starting with a wire row, so even ids are the
            // wire rows.
            if (row % 2 == 0) // the server's bytes are handed out as kept
                QCOMPARE(stored[0].text.toByteArray(), expected.at(row).at(0));
        }
    }

    // Text and the server's bytes are handed out as kept; everything else only as a value.
    void storedCellsShowTextAsKept() {
        using Form = StoredCell::Form;
        CompactRowStorage rows(3);
        // No decoder is set in this test: storedCells has to work from the kept bytes alone, so
        // "-12" stays text even though it looks like a number.
        const RowId wire =
            rows.appendWireRow(std::array{QByteArrayView("-12"), QByteArrayView(""), QByteArrayView()});
        const RowId values = rows.appendRow(QVariantList{5, u"東京"_s, QVariant(QMetaType::fromType<int>())});
        const RowId released = rows.appendRow(QVariantList{1, u"a"_s, 2});
        rows.releaseRow(released);
        // Text is shown in quotes so that an empty cell, shown as two quotes, can't be confused
        // with NULL, shown as the bare word null.
        const auto cells = [&rows](RowId row) {
            std::array<StoredCell, 3> stored;
            rows.storedCells(row, stored);
            QStringList shown;
            for (const StoredCell &cell : stored) {
                shown.append(cell.form == Form::Null   ? u"null"_s
                             : cell.form == Form::Text ? u'"' + QString::fromUtf8(cell.text) + u'"'
                                                       : u"other"_s);
            }
            return shown;
        };
        QCOMPARE(cells(wire), (QStringList{u"\"-12\""_s, u"\"\""_s, u"null"_s}));
        // The integer 5 has no text form and shows as other, while the typed int NULL reports Null
        // like any other NULL.
        QCOMPARE(cells(values), (QStringList{u"other"_s, u"\"東京\""_s, u"null"_s}));
        QCOMPARE(cells(released), (QStringList{u"null"_s, u"null"_s, u"null"_s}));
    }
};

QTEST_GUILESS_MAIN(TestCompactRowStorage)
#include "tst_compact_row_storage.moc"
