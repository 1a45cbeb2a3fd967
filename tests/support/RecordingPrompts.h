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

    // Answers for the next questions, in order.
    void answerNext(bool yes) { m_answers.enqueue(yes); }
    // The next save dialog returns this path (or cancels for nothing).
    void saveNext(std::optional<QString> path) { m_savePaths.enqueue(std::move(path)); }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    bool nextAnswer();

    QList<Shown> m_shown;
    QQueue<bool> m_answers;
    QQueue<std::optional<QString>> m_savePaths;
};

} // namespace corvane::test
