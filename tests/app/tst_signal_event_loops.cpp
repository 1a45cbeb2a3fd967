// A termination signal leaves every event loop, a modal box's included: the
// program never hangs on a question that nobody will answer.
#include "TerminationSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <csignal>

using namespace Qt::StringLiterals;

namespace corvane {

class SignalEventLoopsTest final : public QObject {
    Q_OBJECT

private slots:
    void signalLeavesModalBox();
};

void SignalEventLoopsTest::signalLeavesModalBox() {
    // Directed at this thread, which blocks it: it waits for the signalfd.
    TerminationSignals::block();
    TerminationSignals termination;
    QList<int> received;
    connect(&termination, &TerminationSignals::received, this, [&received](int signal) {
        received.append(signal);
        QCoreApplication::exit(128 + signal);
    });

    QMessageBox box(QMessageBox::Question, u"Corvane"_s, u"変更を破棄しますか？"_s,
                    QMessageBox::Yes | QMessageBox::No);
    QTimer::singleShot(0, this, [] { QCOMPARE(::raise(SIGTERM), 0); });
    // Should the signal not leave the box, this does, and the test fails below.
    QTimer::singleShot(30000, &box, [&box] { box.done(0); });
    box.exec();
    QCOMPARE(received, QList<int>{SIGTERM});
}

} // namespace corvane

QTEST_MAIN(corvane::SignalEventLoopsTest)
#include "tst_signal_event_loops.moc"
