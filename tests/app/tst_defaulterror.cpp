/*
 * Checks how an error's text is given its closing full stop, and how an exception that leaves a
 * handler or an event ends up as a box. One RecordingPrompts is made in main and given to the
 * application; the tests reach that same object through g_prompts, so what the application shows
 * can be read back. It is emptied before each test run, so the counts start from zero.
 */
#include "CorvaneApplication.h"
#include "CorvaneError.h"
#include "DefaultErrorHandler.h"
#include "RecordingPrompts.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace corvane;
using corvane::test::RecordingPrompts;

namespace {

RecordingPrompts *g_prompts = nullptr;

// An object whose event handler fails, as a driver error would.
class FailingReceiver final : public QObject {
public:
    bool event(QEvent *e) override {
        // Only User events throw; other events go to QObject as usual.
        if (e->type() == QEvent::User)
            throw CorvaneError(u"接続できません"_s);
        return QObject::event(e);
    }
};

} // namespace

class TestDefaultError final : public QObject {
    Q_OBJECT

private slots:
    void init() { g_prompts->clear(); }

    void addsAFullStopWhenMissing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no stop") << u"Access denied"_s << u"Access denied."_s;
        QTest::newRow("has stop") << u"Access denied."_s << u"Access denied."_s;
        QTest::newRow("japanese") << u"C:/x.ini に書き込めません"_s << u"C:/x.ini に書き込めません."_s;
        QTest::newRow("ideographic stop") << u"失敗しました。"_s << u"失敗しました。"_s;
        // Empty text stays empty and does not become a lone full stop.
        QTest::newRow("empty") << QString() << QString();
    }

    void addsAFullStopWhenMissing() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(DefaultErrorText(text), shown);
    }

    void anErrorLeavingAHandlerIsShownAndTheProgramGoesOn() {
        bool after = false;
        RunHandler(*g_prompts, [] { throw CorvaneError(u"Lost connection"_s); });
        // The second call shows that the first exception stayed inside RunHandler and that later
        // handlers still run.
        RunHandler(*g_prompts, [&after] { after = true; });
        QVERIFY(after);
        QCOMPARE(g_prompts->shown().size(), 1);
        QCOMPARE(g_prompts->shown().at(0).kind, RecordingPrompts::Kind::ApplicationError);
        QCOMPARE(g_prompts->shown().at(0).text, u"Lost connection."_s);
    }

    void anErrorEscapingAnEventReachesTheApplicationsBox() {
        FailingReceiver receiver;
        QEvent event(QEvent::User);
        // The exception has to be stopped during delivery; if it came out of sendEvent, the
        // comparisons below would not be reached.
        QCoreApplication::sendEvent(&receiver, &event);
        QCOMPARE(g_prompts->texts(), QStringList{u"接続できません."_s});
        QCOMPARE(QCoreApplication::applicationName(), u"Corvane"_s);
    }
};

int main(int argc, char *argv[]) {
    // Declared before the application, so it is destroyed after it.
    RecordingPrompts prompts;
    g_prompts = &prompts;
    CorvaneApplication app(argc, argv, prompts);
    TestDefaultError test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_defaulterror.moc"
