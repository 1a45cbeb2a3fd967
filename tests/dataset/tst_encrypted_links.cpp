// Sessions are encrypted wherever the server can: a MariaDB server that takes
// encrypted clients only is usable (reading and committing on the one
// session), a plain one still connects, a certificate that the profile's
// authority did not sign is refused in words, and Firebird's wire is
// encrypted.
#include "CheckDone.h"
#include "CorvaneError.h"
#include "DataSetSession.h"
#include "DriverSettings.h"
#include "SqlConnection.h"
#include "TestServers.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ConnectionValues;
using corvane::CorvaneError;
using corvane::DriverSettings;
using corvane::driverSettingsForKind;
using corvane::ServerKind;
using corvane::SqlConnection;
using corvane::test::hostWithPort;
using corvane::test::Session;

namespace {

// The server that takes encrypted clients only, and its test authorities;
// nothing when they are not configured.
struct TlsServer {
    int port = 0;
    QString authority;      // signed the server's certificate
    QString otherAuthority; // signed nothing of the server's
};

std::optional<TlsServer> tlsServer() {
    TlsServer server{qEnvironmentVariableIntValue("CORVANE_TEST_TLS_MYSQL_PORT"),
                     qEnvironmentVariable("CORVANE_TEST_TLS_CA"),
                     qEnvironmentVariable("CORVANE_TEST_TLS_OTHER_CA")};
    if (server.port == 0 || server.authority.isEmpty() || server.otherAuthority.isEmpty())
        return std::nullopt;
    return server;
}

// The cipher of the connection's session; empty when it is not encrypted.
QString sessionCipher(SqlConnection &connection) {
    QSqlQuery query(connection.database());
    if (!query.exec(u"show session status like 'Ssl_cipher'"_s) || !query.next())
        return u"(cannot tell)"_s;
    return query.value(1).toString();
}

// The administrator's settings on the session's scratch database, with an
// authority.
DriverSettings withAuthority(const Session &session, const QString &authority) {
    const corvane::test::ServerEnvironment &env = session.env;
    return driverSettingsForKind(env.kind,
                                 ConnectionValues{hostWithPort(env, env.port), session.scratch.name(),
                                                  env.adminUser, env.adminPassword, authority});
}

// The text open() fails with; empty when it connects.
QString openFailure(SqlConnection &connection) {
    try {
        connection.open();
    } catch (const CorvaneError &error) {
        return error.text();
    }
    return {};
}

} // namespace

#define REQUIRE_TLS_SERVER(var)                                                                              \
    const auto var##Optional = tlsServer();                                                                  \
    if (!var##Optional) {                                                                                    \
        if (::corvane::test::runningUnderCi())                                                               \
            QFAIL("the TLS test server is not configured (run scripts/test-servers.sh)");                    \
        QSKIP("the TLS test server is not configured: eval \"$(scripts/test-servers.sh start)\" first");     \
    }                                                                                                        \
    const TlsServer &var = *var##Optional

class TestEncryptedLinks final : public QObject {
    Q_OBJECT

private slots:
    void serverThatRequiresEncryptionIsUsable_data();
    void serverThatRequiresEncryptionIsUsable();
    void plainServerStillConnects();
    void plainServerIsRefusedWhenAnAuthorityIsGiven();
    void untrustedCertificateIsRefusedInWords_data();
    void untrustedCertificateIsRefusedInWords();
    void firebirdWireIsEncrypted();
};

void TestEncryptedLinks::serverThatRequiresEncryptionIsUsable_data() {
    QTest::addColumn<bool>("withAuthority");
    QTest::newRow("encrypted when offered") << false;
    QTest::newRow("certificate checked against the authority") << true;
}

// The table is read through the client library's own handle and the commit
// through the Qt driver: both on the one encrypted session.
void TestEncryptedLinks::serverThatRequiresEncryptionIsUsable() {
    QFETCH(bool, withAuthority);
    CORVANE_REQUIRE_SERVER(plain, ServerKind::MySQL);
    REQUIRE_TLS_SERVER(tls);
    auto env = plain;
    env.port = tls.port;
    Session session(env);
    CHECK_DONE(session.setUp({u"create table [社員] ([番号] integer primary key, [氏名] varchar(20))"_s,
                              u"insert into [社員] values (1, '山田'), (2, '佐藤')"_s}));
    if (withAuthority)
        session.connection.applySettings(::withAuthority(session, tls.authority));
    CHECK_DONE(session.open(u"社員"_s));
    QCOMPARE(session.shownRows({u"氏名"_s}), (QStringList{u"山田"_s, u"佐藤"_s}));
    QVERIFY2(!sessionCipher(session.connection).isEmpty(), "the session is not encrypted");

    QVERIFY(session.set(1, u"氏名"_s, u"鈴木"_s));
    const corvane::ApplyResult result = session.dataSet.applyUpdates();
    QCOMPARE(result.firstRefusal, QString());
    QCOMPARE(result.applied, 1);
    QCOMPARE(session.serverRows(u"select [氏名] from [社員] order by [番号]"_s),
             (QStringList{u"山田"_s, u"鈴木"_s}));
    QVERIFY2(!sessionCipher(session.connection).isEmpty(), "the session is not encrypted");
}

void TestEncryptedLinks::plainServerStillConnects() {
    CORVANE_REQUIRE_SERVER(env, ServerKind::MySQL);
    Session session(env);
    CHECK_DONE(session.setUp(
        {u"create table [品目] ([番号] integer primary key)"_s, u"insert into [品目] values (7)"_s}));
    CHECK_DONE(session.open(u"品目"_s));
    QCOMPARE(session.shownRows({u"番号"_s}), QStringList{u"7"_s});
    QCOMPARE(sessionCipher(session.connection), QString());
}

// Whoever asks for the certificate to be checked does not want the session
// in clear text either.
void TestEncryptedLinks::plainServerIsRefusedWhenAnAuthorityIsGiven() {
    CORVANE_REQUIRE_SERVER(env, ServerKind::MySQL);
    REQUIRE_TLS_SERVER(tls);
    Session session(env);
    CHECK_DONE(session.setUp({}));
    session.connection.applySettings(withAuthority(session, tls.authority));
    const QString failure = openFailure(session.connection);
    QVERIFY2(failure.contains(u"暗号化した接続に対応していないため、接続しませんでした"_s),
             qPrintable(failure));
    QVERIFY(!session.connection.isConnected());
}

void TestEncryptedLinks::untrustedCertificateIsRefusedInWords_data() {
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("expected");
    const auto tls = tlsServer();
    if (!tls)
        return;
    QTest::newRow("another authority")
        << tls->otherAuthority
        << u"サーバーの証明書が認証局 %1 の署名したものと確かめられないため、接続しませんでした"_s.arg(
               tls->otherAuthority);
    const QString missing = tls->authority + u".missing"_s;
    QTest::newRow("no such authority file")
        << missing << u"認証局の証明書ファイル %1 を読めないため、接続しませんでした"_s.arg(missing);
}

void TestEncryptedLinks::untrustedCertificateIsRefusedInWords() {
    CORVANE_REQUIRE_SERVER(plain, ServerKind::MySQL);
    REQUIRE_TLS_SERVER(tls);
    QFETCH(QString, authority);
    QFETCH(QString, expected);
    auto env = plain;
    env.port = tls.port;
    Session session(env);
    CHECK_DONE(session.setUp({}));
    session.connection.applySettings(withAuthority(session, authority));
    const QString failure = openFailure(session.connection);
    QVERIFY2(failure.startsWith(expected), qPrintable(failure));
    QVERIFY(!session.connection.isConnected());
}

void TestEncryptedLinks::firebirdWireIsEncrypted() {
    CORVANE_REQUIRE_SERVER(env, ServerKind::FireBird);
    SqlConnection connection;
    connection.applySettings(corvane::test::testUserSettings(env));
    connection.open();
    QSqlQuery query(connection.database());
    QVERIFY(query.exec(u"select rdb$get_context('SYSTEM', 'WIRE_ENCRYPTED') from rdb$database"_s));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), u"TRUE"_s);
}

QTEST_GUILESS_MAIN(TestEncryptedLinks)
#include "tst_encrypted_links.moc"
