/*
 * Checks how table names are quoted, split into parts and placed in a select statement, for
 * drivers that quote with a backtick, with a double quote or not at all. Most tests are
 * table-driven: a data function fills rows of input and expected text, and the test of the same
 * name runs once per row. The name and statement tests need no database, since a quote character
 * they use comes from the row as text and one helper turns it into an optional. The last two tests
 * cover asking a driver object for that character, including the case of no driver.
 */
#include "IdentifierQuoting.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// "`", "\"" or "" (no quote character) as the optional the functions take.
std::optional<QChar> quoteFrom(const QString &text) {
    // The empty check has to come first, because front() must not be called on an empty string.
    return text.isEmpty() ? std::nullopt : std::optional<QChar>(text.front());
}
} // namespace

// Qt Test pairs a test with its rows by the _data suffix. Renaming one of a pair without the other
// leaves QFETCH with no data to read.
class TestIdentifierQuoting final : public QObject {
    Q_OBJECT

private slots:
    void quoteTableName_data();
    void quoteTableName();
    void splitTableName_data();
    void splitTableName();
    void selectAllStatement_data();
    void selectAllStatement();
    void quoteOfQtDrivers_data();
    void quoteOfQtDrivers();
    void noDriverNoQuote();
};

void TestIdentifierQuoting::quoteTableName_data() {
    QTest::addColumn<QString>("quote");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");

    const QString bq = u"`"_s;
    const QString dq = u"\""_s;

    // MySQL
    QTest::newRow("mysql plain") << bq << u"orders"_s << u"`orders`"_s;
    QTest::newRow("mysql mixed case") << bq << u"OrderItems"_s << u"`OrderItems`"_s;
    QTest::newRow("mysql keyword") << bq << u"select"_s << u"`select`"_s;
    QTest::newRow("mysql Japanese") << bq << u"社員"_s << u"`社員`"_s;
    // The quote inside the name is doubled first in effect, then one is put at each end, so three
    // characters become six.
    QTest::newRow("mysql backtick doubled") << bq << u"a`b"_s << u"`a``b`"_s;
    QTest::newRow("mysql double quote kept") << bq << u"a\"b`c"_s << u"`a\"b``c`"_s;
    QTest::newRow("mysql already quoted name") << bq << u"`x`"_s << u"```x```"_s;
    QTest::newRow("mysql quote only") << bq << u"`"_s << u"````"_s;
    // The backtick after x is doubled, so it does not end the identifier and the rest, semicolons
    // included, stays part of the name.
    QTest::newRow("mysql statement in name")
        << bq << u"x` ; drop table y; -- "_s << u"`x`` ; drop table y; -- `"_s;
    QTest::newRow("mysql spaces kept") << bq << u" a b "_s << u"` a b `"_s;
    QTest::newRow("mysql schema.table") << bq << u"shop.orders"_s << u"`shop`.`orders`"_s;
    QTest::newRow("mysql three parts") << bq << u"cat.sch.tab"_s << u"`cat`.`sch`.`tab`"_s;
    // Only the first two dots separate parts: a, b and c.d. The last dot lands inside the third
    // pair of quotes.
    QTest::newRow("mysql four parts") << bq << u"a.b.c.d"_s << u"`a`.`b`.`c.d`"_s;
    QTest::newRow("mysql five parts") << bq << u"a.b.c.d.e"_s << u"`a`.`b`.`c.d.e`"_s;
    QTest::newRow("mysql quote in a part") << bq << u"s`x.t"_s << u"`s``x`.`t`"_s;
    QTest::newRow("mysql Japanese parts") << bq << u"営業.社員"_s << u"`営業`.`社員`"_s;
    QTest::newRow("mysql empty name") << bq << QString() << u"``"_s;
    QTest::newRow("mysql leading dot") << bq << u".t"_s << u"``.`t`"_s;
    QTest::newRow("mysql trailing dot") << bq << u"t."_s << u"`t`.``"_s;
    QTest::newRow("mysql empty middle part") << bq << u"a..b"_s << u"`a`.``.`b`"_s;
    // The first two of the three dots split, which leaves two empty parts and a third part that is
    // a single dot.
    QTest::newRow("mysql dots only") << bq << u"..."_s << u"``.``.`.`"_s;

    // Firebird
    QTest::newRow("firebird upper case") << dq << u"ORDERS"_s << u"\"ORDERS\""_s;
    QTest::newRow("firebird mixed case kept") << dq << u"MixedCase"_s << u"\"MixedCase\""_s;
    QTest::newRow("firebird keyword") << dq << u"ORDER"_s << u"\"ORDER\""_s;
    QTest::newRow("firebird Japanese") << dq << u"受注一覧"_s << u"\"受注一覧\""_s;
    QTest::newRow("firebird double quote doubled") << dq << u"a\"b"_s << u"\"a\"\"b\""_s;
    QTest::newRow("firebird backtick kept") << dq << u"a\"b`c"_s << u"\"a\"\"b`c\""_s;
    QTest::newRow("firebird already quoted name") << dq << u"\"X\""_s << u"\"\"\"X\"\"\""_s;
    QTest::newRow("firebird two parts") << dq << u"S.T"_s << u"\"S\".\"T\""_s;
    QTest::newRow("firebird four parts") << dq << u"A.B.C.D"_s << u"\"A\".\"B\".\"C.D\""_s;
    QTest::newRow("firebird empty name") << dq << QString() << u"\"\""_s;

    // A driver without a quote character: the name as it is.
    QTest::newRow("no quote: dotted name unchanged") << QString() << u"a.b`c"_s << u"a.b`c"_s;
    QTest::newRow("no quote: empty") << QString() << QString() << QString();
}

void TestIdentifierQuoting::quoteTableName() {
    QFETCH(QString, quote);
    QFETCH(QString, name);
    QTEST(corvane::quoteTableName(name, quoteFrom(quote)), "quoted");
}

void TestIdentifierQuoting::splitTableName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("one part") << u"t"_s << QStringList{u"t"_s};
    // An empty name gives a list of one empty part, not an empty list, which matches its quoted
    // form of one bare pair of quotes.
    QTest::newRow("empty") << QString() << QStringList{QString()};
    QTest::newRow("two parts") << u"s.t"_s << QStringList{u"s"_s, u"t"_s};
    QTest::newRow("three parts") << u"c.s.t"_s << QStringList{u"c"_s, u"s"_s, u"t"_s};
    QTest::newRow("rest stays in the table part")
        << u"c.s.t.u.v"_s << QStringList{u"c"_s, u"s"_s, u"t.u.v"_s};
    QTest::newRow("empty parts kept") << u".."_s << QStringList{QString(), QString(), QString()};
}

void TestIdentifierQuoting::splitTableName() {
    QFETCH(QString, name);
    QTEST(corvane::splitTableName(name), "parts");
}

void TestIdentifierQuoting::selectAllStatement_data() {
    QTest::addColumn<QString>("quote");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("statement");
    // The blank before select belongs to the expected text; the comparison is exact.
    QTest::newRow("mysql") << u"`"_s << u"社員"_s << u" select * from `社員`"_s;
    QTest::newRow("firebird qualified") << u"\""_s << u"S.T"_s << u" select * from \"S\".\"T\""_s;
    QTest::newRow("unquoted") << QString() << u"orders"_s << u" select * from orders"_s;
}

void TestIdentifierQuoting::selectAllStatement() {
    QFETCH(QString, quote);
    QFETCH(QString, name);
    QTEST(corvane::selectAllStatement(name, quoteFrom(quote)), "statement");
}

void TestIdentifierQuoting::quoteOfQtDrivers_data() {
    QTest::addColumn<QString>("qtDriver");
    QTest::addColumn<QString>("quote");
    QTest::newRow("QMYSQL") << u"QMYSQL"_s << u"`"_s;
    QTest::newRow("QIBASE") << u"QIBASE"_s << u"\""_s;
}

// The drivers report their quote character without a server.
void TestIdentifierQuoting::quoteOfQtDrivers() {
    QFETCH(QString, qtDriver);
    QFETCH(QString, quote);
    QVERIFY2(QSqlDatabase::isDriverAvailable(qtDriver), qPrintable(qtDriver + u" plugin missing"_s));
    const QString connectionName = u"quote-probe-"_s + qtDriver;
    {
        // The handle lives in its own block so that it is gone before removeDatabase() runs. Qt
        // warns that a connection is still in use if a QSqlDatabase copy of it remains.
        const QSqlDatabase db = QSqlDatabase::addDatabase(qtDriver, connectionName);
        const auto found = corvane::identifierQuote(db.driver());
        // QVERIFY leaves the function on failure, so the optional is not dereferenced when empty.
        QVERIFY(found.has_value());
        QCOMPARE(QString(*found), quote);
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void TestIdentifierQuoting::noDriverNoQuote() {
    QCOMPARE(corvane::identifierQuote(nullptr), std::nullopt);
}

QTEST_GUILESS_MAIN(TestIdentifierQuoting)
#include "tst_identifier_quoting.moc"
