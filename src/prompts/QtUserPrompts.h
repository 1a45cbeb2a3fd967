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
};

} // namespace corvane
