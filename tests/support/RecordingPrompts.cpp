/*
 * Stands in for the user in tests: each call is logged in order, and questions and save dialogs
 * take their replies from queues filled beforehand. Progress reports share the object's state,
 * writing the highest row count back into it. Clearing the log leaves queued answers, save paths
 * and a pending cancel count in place, so unused ones carry over to later calls.
 */
#include "RecordingPrompts.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane::test {

void RecordingPrompts::warning(const QString &text) {
    m_shown.append({Kind::Warning, text, {}});
}

void RecordingPrompts::error(const QString &text) {
    m_shown.append({Kind::Error, text, {}});
}

bool RecordingPrompts::confirm(const QString &text) {
    m_shown.append({Kind::Confirm, text, {}});
    return nextAnswer();
}

bool RecordingPrompts::confirmOkCancel(const QString &text) {
    m_shown.append({Kind::ConfirmOkCancel, text, {}});
    return nextAnswer();
}

void RecordingPrompts::applicationError(const QString &text) {
    m_shown.append({Kind::ApplicationError, text, {}});
}

std::optional<QString> RecordingPrompts::saveFileName(const SaveDialogRequest &request) {
    m_shown.append({Kind::SaveDialog, request.fileName, request});
    // An empty queue and a queued nullopt both come back as a cancelled dialog.
    return m_savePaths.isEmpty() ? std::nullopt : m_savePaths.dequeue();
}

std::unique_ptr<ProgressReport> RecordingPrompts::progress(const QString &what, qint64 total) {
    // Records rows as they go; asks to stop at the scripted count, once. Like
    // the real report before its dialog shows, each step lets queued events
    // through, so input that arrives during an operation reaches the window.
    class Report final : public ProgressReport {
    public:
        // Holds a reference to the prompts, so a report must not outlive them.
        Report(RecordingPrompts &prompts, qint64 cancelAt)
            : m_prompts(prompts)
            , m_cancelAt(cancelAt) {}
        bool advance(qint64 done) override {
            m_prompts.m_mostProgress = std::max(m_prompts.m_mostProgress, done);
            QCoreApplication::processEvents();
            // With cancelAt 100, 99 rows continue and 100 stop; a negative cancelAt lets the
            // operation run to its end.
            return m_cancelAt < 0 || done < m_cancelAt;
        }

    private:
        RecordingPrompts &m_prompts;
        qint64 m_cancelAt;
    };
    m_progressTexts.append(u"%1 (%2)"_s.arg(what).arg(total));
    // Taking the count resets it to -1, so it applies to this report alone and the next one runs
    // unstopped.
    const qint64 cancelAt = std::exchange(m_cancelAt, -1);
    return std::make_unique<Report>(*this, cancelAt);
}

QStringList RecordingPrompts::texts() const {
    QStringList result;
    for (const Shown &s : m_shown)
        result.append(s.text);
    return result;
}

QStringList RecordingPrompts::boxTexts() const {
    QStringList result;
    for (const Shown &s : m_shown) {
        if (s.kind != Kind::SaveDialog)
            result.append(s.text);
    }
    return result;
}

bool RecordingPrompts::nextAnswer() {
    return m_answers.isEmpty() ? true : m_answers.dequeue();
}

} // namespace corvane::test
