#pragma once

#include "UserPrompts.h"

class QWidget;

namespace corvane {

// Shows the real message boxes and save dialogs, centred on the screen, with
// the titles and buttons of the program's own messages.
class QtUserPrompts final : public UserPrompts {
public:
    void warning(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    bool confirmOkCancel(const QString &text) override;
    void applicationError(const QString &text) override;
    std::optional<QString> saveFileName(const SaveDialogRequest &request) override;
    std::unique_ptr<ProgressReport> progress(const QString &what, qint64 total) override;

    // How long an operation runs before its progress shows (half a second).
    void setProgressThreshold(int milliseconds) { m_progressThreshold = milliseconds; }

private:
    int m_progressThreshold = 500;
};

} // namespace corvane
