#include "CorvaneApplication.h"
#include "CorvaneError.h"
#include "DefaultErrorHandler.h"
#include "RecordingPrompts.h"

#include <QTest>

using namespace corvane;
using corvane::test::RecordingPrompts;

namespace {

RecordingPrompts *g_prompts = nullptr;

// An object whose event handler fails, as a driver error would.
class FailingReceiver final : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw CorvaneError(QStringLiteral("接続できません"));
        return QObject::event(e);
    }
};

} // namespace

class TestDefaultError final : public QObject {
    Q_OBJECT

private slots:
    void init() { g_prompts->clear(); }

    void addsAFullStopWhenMissing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no stop") << QStringLiteral("Access denied") << QStringLiteral("Access denied.");
        QTest::newRow("has stop") << QStringLiteral("Access denied.") << QStringLiteral("Access denied.");
        QTest::newRow("japanese") << QStringLiteral("C:/x.ini に書き込めません")
                                  << QStringLiteral("C:/x.ini に書き込めません.");
        QTest::newRow("ideographic stop") << QStringLiteral("失敗しました。") << QStringLiteral("失敗しました。");
        QTest::newRow("empty") << QString() << QString();
    }

    void addsAFullStopWhenMissing()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(DefaultErrorText(text), shown);
    }

    void anErrorLeavingAHandlerIsShownAndTheProgramGoesOn()
    {
        bool after = false;
        RunHandler(*g_prompts, [] { throw CorvaneError(QStringLiteral("Lost connection")); });
        RunHandler(*g_prompts, [&after] { after = true; });
        QVERIFY(after);
        QCOMPARE(g_prompts->shown().size(), 1);
        QCOMPARE(g_prompts->shown().at(0).kind, RecordingPrompts::Kind::ApplicationError);
        QCOMPARE(g_prompts->shown().at(0).text, QStringLiteral("Lost connection."));
    }

    void anErrorEscapingAnEventReachesTheApplicationsBox()
    {
        FailingReceiver receiver;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&receiver, &event);
        QCOMPARE(g_prompts->texts(), QStringList{QStringLiteral("接続できません.")});
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Corvane"));
    }
};

int main(int argc, char *argv[])
{
    RecordingPrompts prompts;
    g_prompts = &prompts;
    CorvaneApplication app(argc, argv, prompts);
    TestDefaultError test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_defaulterror.moc"
