#include "WindowInputBlock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace corvane {

namespace {

// Events by which a user gives a command. Painting, resizing, focus and
// timers go on as usual.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

WindowInputBlock::WindowInputBlock(QWidget &window)
    : m_window(&window) {
    QCoreApplication::instance()->installEventFilter(this);
}

WindowInputBlock::~WindowInputBlock() {
    // Input that queued up while the operation held the thread (a commit
    // reports no progress) would otherwise act as soon as it returns.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_closeRequested && m_window) {
        // Asked again from the event loop, so the close runs its usual course
        // (and question) after the operation's handler has returned.
        QTimer::singleShot(0, m_window.data(), [window = m_window] {
            if (window)
                window->close();
        });
    }
}

bool WindowInputBlock::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Close && watched == m_window) {
        m_closeRequested = true;
        event->ignore();
        return true;
    }
    if (isInput(event->type()) && belongsToWindow(watched)) {
        event->accept(); // handled: nothing else may act on it
        return true;
    }
    return false;
}

bool WindowInputBlock::belongsToWindow(const QObject *receiver) const {
    // An action or shortcut counts by the widget that holds it.
    for (const QObject *object = receiver; object; object = object->parent()) {
        if (object->isWidgetType())
            return static_cast<const QWidget *>(object)->window() == m_window;
    }
    return false;
}

} // namespace corvane
