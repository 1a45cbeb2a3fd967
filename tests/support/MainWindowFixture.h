#pragma once

#include "CorvaneU00.h"
#include "RecordingPrompts.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace corvane::test {

// The real main window over a folder of its own that stands for the program's
// folder, with its boxes recorded. A test class derives from it next to QObject.
class MainWindowFixture {
protected:
    QString exeDir() const { return m_dir.path() + u'/'; }

    // Starts a test afresh: no host profiles, no recorded boxes, and a new
    // window on screen. False when the window never shows.
    [[nodiscard]] bool openWindow();

    QTemporaryDir m_dir;
    RecordingPrompts m_prompts;
    std::unique_ptr<TCorvaneF00> m_window;
};

} // namespace corvane::test
