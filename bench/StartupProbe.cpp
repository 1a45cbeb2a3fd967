// Loaded into a Qt Widgets program with LD_PRELOAD, so that a program's
// start-up is measured without a line of it changed: when the first exposure
// or update of a window that paints a QMainWindow has been handled (painted
// and flushed), it writes how long after CORVANE_BENCH_T0 that was; some
// idle time later, the resident memory; then it ends the process.
//
//   CORVANE_BENCH_T0        the launch, as seconds since the epoch (bash's $EPOCHREALTIME)
//   CORVANE_BENCH_PROBE_OUT the file the key=value line goes to; the probe does nothing without it
//   CORVANE_BENCH_IDLE_MS   how long after the paint the memory is read (default 2000)
#include "ProcessMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

double epochSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The launch time, with a decimal comma read as a point (EPOCHREALTIME
// follows the locale).
double launchSeconds() {
    QByteArray text = qgetenv("CORVANE_BENCH_T0");
    text.replace(',', '.');
    return text.toDouble();
}

class PaintProbe final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (m_done)
            return false;
        if (event->type() == QEvent::Paint && qobject_cast<QMainWindow *>(watched) != nullptr) {
            m_mainWindowPainted = true;
            return false;
        }
        const bool windowDrawing = event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest;
        if (!windowDrawing || !watched->isWindowType() || m_nested)
            return false;
        // Handled here, so that the time is taken once the widgets are
        // painted and the backing store is flushed to the window.
        m_nested = true;
        static_cast<QObject *>(watched)->event(event);
        m_nested = false;
        if (m_mainWindowPainted)
            painted();
        return true;
    }

private:
    void painted() {
        m_done = true;
        const double paintedMs = (epochSeconds() - launchSeconds()) * 1000.0;
        const corvane::bench::ProcessMemory atPaint = corvane::bench::readProcessMemory();
        const int idleMs = qEnvironmentVariableIsSet("CORVANE_BENCH_IDLE_MS")
                               ? qEnvironmentVariableIntValue("CORVANE_BENCH_IDLE_MS")
                               : 2000;
        QTimer::singleShot(idleMs, this, [paintedMs, atPaint] {
            const corvane::bench::ProcessMemory idle = corvane::bench::readProcessMemory();
            if (FILE *out = std::fopen(qgetenv("CORVANE_BENCH_PROBE_OUT").constData(), "w")) {
                std::fprintf(out, "painted_ms=%.1f rss_painted_kib=%lld rss_idle_kib=%lld hwm_kib=%lld\n",
                             paintedMs, static_cast<long long>(atPaint.residentKiB),
                             static_cast<long long>(idle.residentKiB), static_cast<long long>(idle.peakKiB));
                std::fclose(out);
            }
            // Nothing of the program's shutdown is measured, and nothing of
            // it (settings written on close) should touch the machine.
            _exit(0);
        });
    }

    bool m_done = false;
    bool m_nested = false;
    bool m_mainWindowPainted = false;
};

void installProbe() {
    QCoreApplication::instance()->installEventFilter(new PaintProbe(QCoreApplication::instance()));
}

// Runs as the library is loaded, before main(); the filter goes in as the
// application object is made.
__attribute__((constructor)) void registerProbe() {
    if (qEnvironmentVariableIsSet("CORVANE_BENCH_PROBE_OUT"))
        qAddPreRoutine(installProbe);
}

} // namespace
