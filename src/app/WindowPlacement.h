#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

class QMainWindow;
class QSplitter;

namespace corvane {

// The file that keeps the main window's size, place, maximised state and
// splitter positions between runs: corvane.conf in the user's configuration
// folder, apart from the host profile files.
QString WindowSettingsPath();

// The frame of a window (its client area with title bar and borders) moved
// into `available`, and made smaller where it does not fit, so the title
// bar can always be reached.
QRect FitFrameWithin(const QRect &frame, const QRect &available);

// The main window's placement and its two splitters, read from and written to
// a settings file. An empty path keeps nothing: the window opens at its
// designed size, centred.
class WindowPlacement final {
public:
    WindowPlacement(QString settingsPath, QMainWindow &window, QSplitter &hostSplitter,
                    QSplitter &querySplitter);

    // Before the window first shows: the kept placement, or the designed
    // size centred on the screen, within the screen's available area.
    void restore();
    // Once the window shows with its real frame: moved inside the available
    // area if the frame sticks out of it.
    void keepOnScreen();
    // Writes the placement; nothing without a settings file.
    void save() const;

private:
    // The frame around the client area: the real one once the window has
    // one, otherwise an estimate of a title bar and borders.
    QMargins frameMargins() const;

    QString m_path;
    QMainWindow &m_window;
    QSplitter &m_hostSplitter;
    QSplitter &m_querySplitter;
};

} // namespace corvane
