#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace corvane {

// Keeps a window from taking commands while one of its long operations runs.
// A read or an export keeps events flowing so that its progress report can
// paint and be cancelled; without this, a double-click or F9 arriving then
// would start a second operation inside the first one, on the same
// connection and the same data set.
//
// While the block lives, input meant for the window or any control in it
// (mouse, keys, shortcuts, wheel, context menus, drops) is dropped, not
// replayed later; other windows (the progress dialog with its cancel button,
// a message box, a save dialog) take input as usual. A request to close the
// window is held back and made again once the block ends.
class WindowInputBlock final : public QObject {
public:
    explicit WindowInputBlock(QWidget &window);
    // Drops whatever input is still queued for the window, then lets input
    // through again.
    ~WindowInputBlock() override;

    WindowInputBlock(const WindowInputBlock &) = delete;
    WindowInputBlock &operator=(const WindowInputBlock &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongsToWindow(const QObject *receiver) const;

    QPointer<QWidget> m_window;
    bool m_closeRequested = false;
};

} // namespace corvane
