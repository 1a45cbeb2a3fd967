/*
 * Checks the way from a server kind and the values of a connection to driver settings, and what a
 * SqlConnection does with them. An item index goes through serverKindOfItem() and
 * driverSettingsForKind(), and the resulting names and values are compared in order;
 * applySettings() and setParam() are then checked for what they replace and keep. Other tests
 * cover the Qt driver found for a driver name, the splitting of a MySQL host text, and the sorting
 * of table names by locale. No server is needed, as the one open() is expected to throw.
 */
#include "CorvaneError.h"
#include "DriverSettings.h"
#include "SqlConnection.h"

#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ConnectionValues;
using corvane::DriverSettings;
using corvane::NamedParam;

namespace {

// Keeps the order of Params, so comparing the lists also checks the order of the parameters.
QStringList paramNames(const DriverSettings &settings) {
    QStringList names;
    for (const NamedParam &p : settings.Params)
        names.append(p.name);
    return names;
}

// Runs in step with paramNames(): the value at an index belongs to the name at the same index.
QStringList paramValues(const DriverSettings &settings) {
    QStringList values;
    for (const NamedParam &p : settings.Params)
        values.append(p.value);
    return values;
}

// No value of this set occurs inside a value of the next one. switchingKindReplacesEverything()
// searches for leftovers by substring and would report false ones if the two sets overlapped.
const ConnectionValues mysqlValues{u"mysql.example"_s, u"sales"_s, u"scott"_s, u"tiger"_s};
const ConnectionValues firebirdValues{u"fb.example"_s, u"/data/stock.fdb"_s, u"SYSDBA"_s, u"masterkey"_s};

} // namespace

class TestDriverSettings final : public QObject {
    Q_OBJECT

private slots:
    void settingsRowOfKind_data();
    void settingsRowOfKind();
    void authorityGoesToMySqlOnly_data();
    void authorityGoesToMySqlOnly();
    void switchingKindReplacesEverything_data();
    void switchingKindReplacesEverything();
    void setParamReplacesSameNameIgnoringCase();
    void qtDriverForDriverName_data();
    void qtDriverForDriverName();
    void unknownDriverNameThrows();
    void parseMySqlHost_data();
    void parseMySqlHost();
    void sortTableNames_data();
    void sortTableNames();
};

void TestDriverSettings::settingsRowOfKind_data() {
    QTest::addColumn<int>("kindIndex");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("driverName");
    QTest::addColumn<QString>("getDriverFunc");
    QTest::addColumn<QString>("libraryName");
    QTest::addColumn<QString>("vendorLib");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");

    // Both arrays are in the order of the four columns from driverName to vendorLib.
    const QString mysql[] = {u"MySQL"_s, u"getSQLDriverMYSQL"_s, u"dbxmys30.dll"_s, u"libmySQL.dll"_s};
    const QString firebird[] = {u"Interbase"_s, u"getSQLDriverINTERBASE"_s, u"dbxint30.dll"_s,
                                u"fbclient.dll"_s};
    const QStringList mysqlNames{u"HostName"_s, u"Database"_s, u"User_Name"_s, u"Password"_s};
    // There is no HostName here, because the Firebird rows carry the host inside Database.
    const QStringList firebirdNames{u"Database"_s, u"User_Name"_s, u"Password"_s};

    QTest::newRow("item 0 is MySQL") << 0 << u"db1"_s << u"sales"_s << mysql[0] << mysql[1] << mysql[2]
                                     << mysql[3] << mysqlNames
                                     << QStringList{u"db1"_s, u"sales"_s, u"user"_s, u"secret"_s};
    // The port is not split off at this stage; taking "db1:3307" apart is the work of
    // parseMySqlHost().
    QTest::newRow("MySQL keeps host:port in HostName")
        << 0 << u"db1:3307"_s << u"sales"_s << mysql[0] << mysql[1] << mysql[2] << mysql[3] << mysqlNames
        << QStringList{u"db1:3307"_s, u"sales"_s, u"user"_s, u"secret"_s};
    QTest::newRow("MySQL empty host passed on")
        << 0 << QString() << u"sales"_s << mysql[0] << mysql[1] << mysql[2] << mysql[3] << mysqlNames
        << QStringList{QString(), u"sales"_s, u"user"_s, u"secret"_s};
    QTest::newRow("item 1 is Firebird, host:database")
        << 1 << u"fbhost"_s << u"/data/a.fdb"_s << firebird[0] << firebird[1] << firebird[2] << firebird[3]
        << firebirdNames << QStringList{u"fbhost:/data/a.fdb"_s, u"user"_s, u"secret"_s};
    // Item 0 alone means MySQL. Any other index, even one outside a list of two such as 7 or -1,
    // falls to Firebird.
    QTest::newRow("any other item is Firebird")
        << 7 << u"H"_s << u"D"_s << firebird[0] << firebird[1] << firebird[2] << firebird[3] << firebirdNames
        << QStringList{u"H:D"_s, u"user"_s, u"secret"_s};
    QTest::newRow("negative item is Firebird")
        << -1 << u"H"_s << u"D"_s << firebird[0] << firebird[1] << firebird[2] << firebird[3] << firebirdNames
        << QStringList{u"H:D"_s, u"user"_s, u"secret"_s};
    // The colon is put in even without a host, so "employee" becomes ":employee".
    QTest::newRow("Firebird empty host gives leading colon")
        << 1 << QString() << u"employee"_s << firebird[0] << firebird[1] << firebird[2] << firebird[3]
        << firebirdNames << QStringList{u":employee"_s, u"user"_s, u"secret"_s};
    // The first colon of the joined text divides host from path; the one after the drive letter
    // belongs to the path. The port after the slash stays part of the host.
    QTest::newRow("Firebird host/port joined as it is")
        << 1 << u"fbhost/3051"_s << u"C:\\db\\社員.fdb"_s << firebird[0] << firebird[1] << firebird[2]
        << firebird[3] << firebirdNames
        << QStringList{u"fbhost/3051:C:\\db\\社員.fdb"_s, u"user"_s, u"secret"_s};
}

void TestDriverSettings::settingsRowOfKind() {
    QFETCH(int, kindIndex);
    QFETCH(QString, host);
    QFETCH(QString, database);

    // The user and password are the same in all rows, and the authority is left out, so no SSL_CA
    // may appear in the lists.
    const DriverSettings row = corvane::driverSettingsForKind(corvane::serverKindOfItem(kindIndex),
                                                              {host, database, u"user"_s, u"secret"_s});

    // QTEST compares with the named column of the current row directly, which is why these columns
    // have no QFETCH.
    QTEST(row.DriverName, "driverName");
    QTEST(row.GetDriverFunc, "getDriverFunc");
    QTEST(row.LibraryName, "libraryName");
    QTEST(row.VendorLib, "vendorLib");
    QTEST(paramNames(row), "names");
    QTEST(paramValues(row), "values");
}

void TestDriverSettings::authorityGoesToMySqlOnly_data() {
    QTest::addColumn<int>("kindIndex");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    const QString ca = u"/etc/ssl/社内CA.pem"_s;
    // SSL_CA is added after the four usual parameters, whose order does not change. The path has
    // non-ASCII letters and must come through unaltered.
    QTest::newRow("MySQL with an authority")
        << 0 << ca << QStringList{u"HostName"_s, u"Database"_s, u"User_Name"_s, u"Password"_s, u"SSL_CA"_s}
        << QStringList{u"h"_s, u"d"_s, u"u"_s, u"p"_s, ca};
    // An empty authority adds no parameter at all, rather than one with an empty value.
    QTest::newRow("MySQL without one keeps the four parameters")
        << 0 << QString() << QStringList{u"HostName"_s, u"Database"_s, u"User_Name"_s, u"Password"_s}
        << QStringList{u"h"_s, u"d"_s, u"u"_s, u"p"_s};
    QTest::newRow("Firebird ignores it")
        << 1 << ca << QStringList{u"Database"_s, u"User_Name"_s, u"Password"_s}
        << QStringList{u"h:d"_s, u"u"_s, u"p"_s};
}

void TestDriverSettings::authorityGoesToMySqlOnly() {
    QFETCH(int, kindIndex);
    QFETCH(QString, authority);
    const DriverSettings row = corvane::driverSettingsForKind(
        corvane::serverKindOfItem(kindIndex), ConnectionValues{u"h"_s, u"d"_s, u"u"_s, u"p"_s, authority});
    QTEST(paramNames(row), "names");
    QTEST(paramValues(row), "values");
}

void TestDriverSettings::switchingKindReplacesEverything_data() {
    QTest::addColumn<int>("fromKind");
    QTest::addColumn<int>("toKind");
    QTest::newRow("MySQL to Firebird") << 0 << 1;
    QTest::newRow("Firebird to MySQL") << 1 << 0;
    // With the same kind on both sides the parameter names do not change, so these rows show that
    // the values are replaced too.
    QTest::newRow("MySQL to MySQL") << 0 << 0;
    QTest::newRow("Firebird to Firebird") << 1 << 1;
}

void TestDriverSettings::switchingKindReplacesEverything() {
    QFETCH(int, fromKind);
    QFETCH(int, toKind);
    // The first settings take mysqlValues and the second firebirdValues whatever the kinds are, so
    // old and new values differ even when the kind stays the same.
    const DriverSettings before =
        corvane::driverSettingsForKind(corvane::serverKindOfItem(fromKind), mysqlValues);
    const DriverSettings after =
        corvane::driverSettingsForKind(corvane::serverKindOfItem(toKind), firebirdValues);

    corvane::SqlConnection connection;
    connection.applySettings(before);
    // Makes sure the first settings really arrived; otherwise finding nothing of them later would
    // prove nothing.
    QCOMPARE(connection.settings(), before);
    connection.applySettings(after);

    QCOMPARE(connection.settings(), after);
    for (const NamedParam &p : connection.settings().Params) {
        for (const QString &old :
             {mysqlValues.host, mysqlValues.database, mysqlValues.user, mysqlValues.password})
            QVERIFY2(!p.value.contains(old), qPrintable(p.name + u" kept "_s + old));
    }
    // Firebird settings have no HostName, and asking for a missing parameter gives an empty text.
    if (toKind != 0)
        QCOMPARE(connection.param(u"HostName"_s), QString());
}

void TestDriverSettings::setParamReplacesSameNameIgnoringCase() {
    corvane::SqlConnection connection;
    connection.setParam(u"HostName"_s, u"a"_s);
    connection.setParam(u"Database"_s, u"b"_s);
    connection.setParam(u"HOSTNAME"_s, u"c"_s);

    // The third call changes the value in place: the parameter keeps its position and its first
    // spelling, "HostName", and no second entry appears.
    const QList<NamedParam> expected{{u"HostName"_s, u"c"_s}, {u"Database"_s, u"b"_s}};
    QCOMPARE(connection.settings().Params, expected);
    QCOMPARE(connection.param(u"hostname"_s), u"c"_s);

    // Empty settings clear the list, so applySettings() replaces the parameters and does not merge
    // them.
    connection.applySettings({});
    QVERIFY(connection.settings().Params.isEmpty());
}

void TestDriverSettings::qtDriverForDriverName_data() {
    QTest::addColumn<QString>("driverName");
    QTest::addColumn<QString>("qtDriver"); // empty: none
    QTest::newRow("MySQL") << u"MySQL"_s << u"QMYSQL"_s;
    QTest::newRow("Interbase") << u"Interbase"_s << u"QIBASE"_s;
    QTest::newRow("letter case ignored") << u"INTERBASE"_s << u"QIBASE"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("unknown") << u"Oracle"_s << QString();
    QTest::newRow("Qt name is not a driver name") << u"QMYSQL"_s << QString();
}

void TestDriverSettings::qtDriverForDriverName() {
    QFETCH(QString, driverName);
    QFETCH(QString, qtDriver);
    const auto found = corvane::qtDriverFor(driverName);
    // No driver found is turned into an empty text, which is how the rows write "none".
    QCOMPARE(found ? QString(*found) : QString(), qtDriver);
}

void TestDriverSettings::unknownDriverNameThrows() {
    corvane::SqlConnection connection;
    DriverSettings oracle;
    oracle.DriverName = u"Oracle"_s;
    // Settings with an unknown driver name are accepted here; the name is not turned down until
    // open().
    connection.applySettings(oracle);
    QVERIFY_THROWS_EXCEPTION(corvane::CorvaneError, connection.open());
    // After the failed open() the connection must count as closed and hold no valid database, so
    // nothing half open is left behind.
    QVERIFY(!connection.isConnected());
    QVERIFY(!connection.database().isValid());
}

void TestDriverSettings::parseMySqlHost_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // 0: no port

    QTest::newRow("plain name") << u"db.example.com"_s << u"db.example.com"_s << 0;
    QTest::newRow("empty") << QString() << QString() << 0;
    QTest::newRow("name:port") << u"db.example.com:3307"_s << u"db.example.com"_s << 3307;
    QTest::newRow("IPv4:port") << u"127.0.0.1:33306"_s << u"127.0.0.1"_s << 33306;
    QTest::newRow("lowest port") << u"h:1"_s << u"h"_s << 1;
    QTest::newRow("highest port") << u"h:65535"_s << u"h"_s << 65535;
    QTest::newRow("Japanese host:port") << u"サーバー:3306"_s << u"サーバー"_s << 3306;
    // The brackets are taken off the host; they serve to tell the colons of the address from the
    // one before the port.
    QTest::newRow("[IPv6]:port") << u"[::1]:3307"_s << u"::1"_s << 3307;
    QTest::newRow("[IPv6 with zone]:port") << u"[fe80::1%eth0]:3306"_s << u"fe80::1%eth0"_s << 3306;
    QTest::newRow("[IPv6] without port") << u"[::1]"_s << u"::1"_s << 0;
    QTest::newRow("bare IPv6 has no port") << u"::1"_s << u"::1"_s << 0;
    // Without brackets a text of several colons is a host as a whole, even if its end looks like a
    // port.
    QTest::newRow("bare IPv6 ending in digits") << u"fe80::1:3306"_s << u"fe80::1:3306"_s << 0;
    // From here on the port part is unusable, and the text comes back whole as the host, colon
    // included, instead of being cut or raising an error.
    QTest::newRow("port zero") << u"h:0"_s << u"h:0"_s << 0;
    QTest::newRow("port too big") << u"h:65536"_s << u"h:65536"_s << 0;
    // Six digits are too many even though their value, 80, would be in range.
    QTest::newRow("port too long") << u"h:000080"_s << u"h:000080"_s << 0;
    QTest::newRow("empty port") << u"h:"_s << u"h:"_s << 0;
    QTest::newRow("port with letters") << u"h:80a"_s << u"h:80a"_s << 0;
    QTest::newRow("signed port") << u"h:+80"_s << u"h:+80"_s << 0;
    QTest::newRow("negative port") << u"h:-80"_s << u"h:-80"_s << 0;
    QTest::newRow("port with space") << u"h: 80"_s << u"h: 80"_s << 0;
    QTest::newRow("full-width digits") << u"h:３３０６"_s << u"h:３３０６"_s << 0;
    // A valid port does not help when no host stands before it, so the text is left as it is.
    QTest::newRow("port without host") << u":3306"_s << u":3306"_s << 0;
    QTest::newRow("[IPv6] with empty port") << u"[::1]:"_s << u"[::1]:"_s << 0;
    QTest::newRow("[IPv6] with junk after") << u"[::1]x"_s << u"[::1]x"_s << 0;
    // Brackets are removed only around a host that is there and closed, with nothing or a valid
    // port after them; here and in the next row they stay.
    QTest::newRow("empty brackets") << u"[]:3306"_s << u"[]:3306"_s << 0;
    QTest::newRow("unclosed bracket") << u"[::1:3306"_s << u"[::1:3306"_s << 0;
}

void TestDriverSettings::parseMySqlHost() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const corvane::HostAndPort parsed = corvane::parseMySqlHost(text);
    QCOMPARE(parsed.host, host);
    QCOMPARE(parsed.port.value_or(0), port);
    // value_or(0) alone would not tell a missing port from a port of 0, so its presence is checked
    // as well.
    QCOMPARE(parsed.port.has_value(), port != 0);
}

void TestDriverSettings::sortTableNames_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("letter case ignored")
        << u"en_US"_s << QStringList{u"b"_s, u"A"_s, u"c"_s} << QStringList{u"A"_s, u"b"_s, u"c"_s};
    QTest::newRow("upper case names among lower")
        << u"en_US"_s << QStringList{u"ORDERS"_s, u"customers"_s, u"Items"_s}
        << QStringList{u"customers"_s, u"Items"_s, u"ORDERS"_s};
    // When two names differ just in case, the upper case one comes first, so the result does not
    // depend on the order of the input.
    QTest::newRow("names equal but for case keep a fixed order")
        << u"en_US"_s << QStringList{u"b"_s, u"a"_s, u"B"_s, u"A"_s}
        << QStringList{u"A"_s, u"a"_s, u"B"_s, u"b"_s};
    // The digits are compared one by one: 1, 2 and 9 decide, which puts "item10" before "Item2"
    // and "item9".
    QTest::newRow("digits compare as text") << u"en_US"_s << QStringList{u"item9"_s, u"item10"_s, u"Item2"_s}
                                            << QStringList{u"item10"_s, u"Item2"_s, u"item9"_s};
    // "B" equals the start of "b_view" when case is ignored, and the shorter name then comes
    // first.
    QTest::newRow("prefix first") << u"en_US"_s << QStringList{u"b_view"_s, u"B"_s}
                                  << QStringList{u"B"_s, u"b_view"_s};
    QTest::newRow("Japanese after Latin") << u"ja_JP"_s << QStringList{u"社員"_s, u"orders"_s, u"Customers"_s}
                                          << QStringList{u"Customers"_s, u"orders"_s, u"社員"_s};
    QTest::newRow("kana in Japanese order") << u"ja_JP"_s << QStringList{u"うし"_s, u"あひる"_s, u"いぬ"_s}
                                            << QStringList{u"あひる"_s, u"いぬ"_s, u"うし"_s};
    QTest::newRow("empty list") << u"en_US"_s << QStringList() << QStringList();
}

void TestDriverSettings::sortTableNames() {
    QFETCH(QString, locale);
    QFETCH(QStringList, names);
    // The locale is handed over by the row, so the result does not depend on the settings of the
    // machine.
    QTEST(corvane::sortTableNames(names, QLocale(locale)), "sorted");
}

QTEST_GUILESS_MAIN(TestDriverSettings)
#include "tst_driver_settings.moc"
