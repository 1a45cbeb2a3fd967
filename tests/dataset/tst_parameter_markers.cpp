/*
 * Checks what corvane::parseParameterMarkers makes of a statement: the text to send and the name
 * of its first parameter. Each data row holds an input, the expected text and an optional name,
 * and a single test function parses the input and compares both results with the row.
 */
#include "ParameterMarkers.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest carries column values through QMetaType, so the optional type is declared here for
// addColumn and QFETCH to use.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestParameterMarkers final : public QObject {
    Q_OBJECT

private slots:
    void markersAndColons_data();
    void markersAndColons();
};

void TestParameterMarkers::markersAndColons_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<std::optional<QString>>("parameter");

    const std::optional<QString> none;
    QTest::newRow("no colon") << u"select 1"_s << u"select 1"_s << none;
    QTest::newRow("named marker") << u"select * from t where a = :id"_s << u"select * from t where a = :id"_s
                                  << std::optional(u"id"_s);
    QTest::newRow("first of two") << u"a = :p1 and b = :p2"_s << u"a = :p1 and b = :p2"_s
                                  << std::optional(u"p1"_s);
    // A colon with no name after it gives an optional holding an empty name, which is not equal to
    // the empty optional of a statement without a marker.
    QTest::newRow("lone colon") << u"select 1 : 2"_s << u"select 1 : 2"_s << std::optional(QString());
    QTest::newRow("Japanese name") << u"where 名前 = :名前"_s << u"where 名前 = :名前"_s
                                   << std::optional(u"名前"_s);
    QTest::newRow("in single quotes") << u"select ':x' from t"_s << u"select ':x' from t"_s << none;
    QTest::newRow("in double quotes") << u"select \":x\" from t"_s << u"select \":x\" from t"_s << none;
    QTest::newRow("in back-quotes") << u"select `:x` from t"_s << u"select `:x` from t"_s << none;
    QTest::newRow("doubled quote stays inside") << u"select 'it''s :x'"_s << u"select 'it''s :x'"_s << none;
    // Outside quotes a::text loses one colon and names no parameter, while the two colons within
    // quotes stay as they are.
    QTest::newRow("doubled colon sent as one")
        << u"select a::text, '::'"_s << u"select a:text, '::'"_s << none;
    QTest::newRow("marker after quoted text")
        << u"where x = ':a' and y = :b"_s << u"where x = ':a' and y = :b"_s << std::optional(u"b"_s);
    // The first two colons become one and the third starts the marker b, so a:::b is sent as a::b.
    QTest::newRow("three colons") << u"a:::b"_s << u"a::b"_s << std::optional(u"b"_s);
}

void TestParameterMarkers::markersAndColons() {
    QFETCH(QString, statement);
    QFETCH(QString, sent);
    QFETCH(std::optional<QString>, parameter);

    const corvane::ParsedStatement parsed = corvane::parseParameterMarkers(statement);
    QCOMPARE(parsed.text, sent);
    QCOMPARE(parsed.firstParameter, parameter);
}

QTEST_GUILESS_MAIN(TestParameterMarkers)
#include "tst_parameter_markers.moc"
