/*
 * Pins down what IsBlank counts as blank: the empty string, and strings made only of characters
 * with codes 0 to 32. One other character anywhere makes the answer false, as db01 does between
 * blanks. The no-break space and the full-width space are such characters, so replacing the check
 * with QString::trimmed, which strips both, would fail their rows.
 */
#include "Blank.h"

#include <QTest>

using namespace corvane;
using namespace Qt::StringLiterals;

class TestBlank final : public QObject {
    Q_OBJECT

private slots:
    void isBlank_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");

        QTest::newRow("empty") << QString() << true;
        QTest::newRow("spaces") << u"   "_s << true;
        QTest::newRow("tabs and line breaks") << u"\t\r\n\t"_s << true;
        QTest::newRow("control characters") << u"\x01\x1f"_s << true;
        QTest::newRow("NUL") << QString(1, QChar(0)) << true;
        QTest::newRow("code 32 and below mixed") << u" \x1b \x0b"_s << true;
        QTest::newRow("DEL is not a control here") << u"\x7f"_s << false;
        QTest::newRow("full-width space") << u"　"_s << false;
        QTest::newRow("no-break space") << u"\u00a0"_s << false;
        QTest::newRow("text between blanks") << u"  db01\t"_s << false;
        QTest::newRow("Japanese") << u"販売"_s << false;
        QTest::newRow("full-width space among blanks") << u" 　 "_s << false;
    }

    void isBlank() {
        QFETCH(QString, text);
        QFETCH(bool, blank);
        QCOMPARE(IsBlank(text), blank);
    }
};

QTEST_GUILESS_MAIN(TestBlank)
#include "tst_blank.moc"
