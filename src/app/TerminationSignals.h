#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvane {

// SIGTERM and SIGINT as events of the event loop. The signals are blocked in
// every thread and read from a signalfd, so no handler ever runs for them: a
// library that installs handlers of its own (the Firebird client does, when it
// starts, and then keeps the signals from ending the program) cannot take them.
// A child process would inherit the blocked set; the program starts none.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    // Blocks both signals in the calling thread. Call it first thing in main(),
    // before any thread starts: threads inherit the blocked set.
    static void block();

    // Starts reading the blocked signals; block() must have run.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    // In the event loop, once per signal that arrived.
    void received(int signal);

private:
    void readSignals();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace corvane
