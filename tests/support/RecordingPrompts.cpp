#include "RecordingPrompts.h"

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
    return m_savePaths.isEmpty() ? std::nullopt : m_savePaths.dequeue();
}

QStringList RecordingPrompts::texts() const {
    QStringList result;
    for (const Shown &s : m_shown)
        result.append(s.text);
    return result;
}

bool RecordingPrompts::nextAnswer() {
    return m_answers.isEmpty() ? true : m_answers.dequeue();
}

} // namespace corvane::test
