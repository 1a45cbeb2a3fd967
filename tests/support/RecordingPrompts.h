#pragma once

#include "UserPrompts.h"

#include <QList>
#include <QQueue>
#include <QString>

namespace corvane::test {

// A UserPrompts that records every box and save dialog instead of showing it,
// and answers questions from a script (Yes/OK when the script is empty).
class RecordingPrompts final : public UserPrompts {
public:
    enum class Kind { Warning, Error, Confirm, ConfirmOkCancel, ApplicationError, SaveDialog };
    struct Shown {
        Kind kind;
        QString text;
        SaveDialogRequest saveRequest; // for SaveDialog
    };

    void warning(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    bool confirmOkCancel(const QString &text) override;
    void applicationError(const QString &text) override;
    std::optional<QString> saveFileName(const SaveDialogRequest &request) override;
    std::unique_ptr<ProgressReport> progress(const QString &what, qint64 total) override;

    // Answers for the next questions, in order.
    void answerNext(bool yes) { m_answers.enqueue(yes); }
    // The next save dialog returns this path (or cancels for nothing).
    void saveNext(std::optional<QString> path) { m_savePaths.enqueue(std::move(path)); }

    // The next progress report asks to stop once this many rows are done.
    void cancelProgressAt(qint64 rows) { m_cancelAt = rows; }
    // What each progress report was about, with its total; and the most rows one reported.
    const QStringList &progressTexts() const { return m_progressTexts; }
    qint64 mostProgress() const { return m_mostProgress; }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;
    // The texts of the boxes alone, save dialogs left out.
    QStringList boxTexts() const;
    void clear() {
        m_shown.clear();
        m_progressTexts.clear();
        m_mostProgress = 0;
    }

private:
    bool nextAnswer();

    QList<Shown> m_shown;
    QQueue<bool> m_answers;
    QQueue<std::optional<QString>> m_savePaths;
    QStringList m_progressTexts;
    qint64 m_cancelAt = -1;
    qint64 m_mostProgress = 0;
};

} // namespace corvane::test
