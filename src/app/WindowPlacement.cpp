/*
 * Keeps the main window's geometry, maximized state and splitter positions in an INI file between
 * runs. restore() applies what save() wrote, or the designed size centred on the screen, and
 * keepOnScreen() corrects the place again from the window's current frame. Both fit the whole
 * frame, not just the client area, into the screen's available area. The window and splitters are
 * held by reference and must outlive this object; with an empty path nothing is read or written.
 */
#include "WindowPlacement.h"

#include "FileLocations.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// The client area the window was designed with.
constexpr QSize DesignedSize(792, 566);

// save() and restore() share these keys; renaming one makes values already stored under it
// unreachable.
const QString GeometryKey = u"MainWindow/geometry"_s;
const QString MaximizedKey = u"MainWindow/maximized"_s;
const QString HostSplitterKey = u"MainWindow/hostSplitter"_s;
const QString QuerySplitterKey = u"MainWindow/querySplitter"_s;

// Falls back to the primary screen when the centre lies on no screen, as after a monitor was
// unplugged. The result can still be null, so callers check it.
const QScreen *screenFor(const QRect &area) {
    if (const QScreen *screen = QGuiApplication::screenAt(area.center()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

QString WindowSettingsPath() {
    return UserConfigDirectory() + u"corvane.conf"_s;
}

// Shrinks first, then moves; shrinking first keeps the upper bound of each clamp from falling
// below the lower. In an available area of 1920 x 1040 at (0, 0), an 800 x 600 frame at (1500,
// -20) moves to (1120, 0).
QRect FitFrameWithin(const QRect &frame, const QRect &available) {
    const QSize size = frame.size().boundedTo(available.size());
    const int x =
        std::clamp(frame.x(), available.left(), available.left() + available.width() - size.width());
    const int y =
        std::clamp(frame.y(), available.top(), available.top() + available.height() - size.height());
    return QRect(QPoint(x, y), size);
}

WindowPlacement::WindowPlacement(QString settingsPath, QMainWindow &window, QSplitter &hostSplitter,
                                 QSplitter &querySplitter)
    : m_path(std::move(settingsPath))
    , m_window(window)
    , m_hostSplitter(hostSplitter)
    , m_querySplitter(querySplitter) {}

// Once the window has a frame, the margins are measured; before that they are estimated from the
// style's border and title bar sizes.
QMargins WindowPlacement::frameMargins() const {
    const QRect frame = m_window.frameGeometry();
    const QRect client = m_window.geometry();
    if (frame != client)
        return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
    // Not shown yet: the window manager has not framed it.
    const int border = m_window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = m_window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QMargins(border, title + border, border, border);
}

void WindowPlacement::restore() {
    QRect client(QPoint(), DesignedSize);
    bool maximized = false;
    std::optional<QSettings> settings;
    if (!m_path.isEmpty() && QFileInfo::exists(m_path)) {
        settings.emplace(m_path, QSettings::IniFormat);
        const QRect kept = settings->value(GeometryKey).toRect();
        // A missing or unreadable value gives an invalid rectangle, and the designed size stays.
        if (kept.isValid())
            client = kept;
        maximized = settings->value(MaximizedKey, false).toBool();
    }
    const QMargins margins = frameMargins();
    const QScreen *screen = screenFor(client);
    if (screen) {
        const QRect available = screen->availableGeometry();
        QRect frame = client.marginsAdded(margins);
        if (!settings || !settings->contains(GeometryKey))
            frame.moveCenter(available.center()); // the first start: centred
        client = FitFrameWithin(frame, available).marginsRemoved(margins);
    }
    // Set before maximizing, so that the window has a normal size to return to.
    m_window.setGeometry(client);
    if (maximized)
        m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
    if (settings) {
        // A missing key gives an empty array, which restoreState rejects, leaving the splitter as
        // built.
        m_hostSplitter.restoreState(settings->value(HostSplitterKey).toByteArray());
        m_querySplitter.restoreState(settings->value(QuerySplitterKey).toByteArray());
    }
}

void WindowPlacement::keepOnScreen() {
    if (m_window.isMaximized() || m_window.isFullScreen())
        return;
    const QScreen *screen = screenFor(m_window.frameGeometry());
    if (!screen)
        return;
    const QRect frame = m_window.frameGeometry();
    const QRect fitted = FitFrameWithin(frame, screen->availableGeometry());
    // setGeometry takes the client area, so the frame margins come off first.
    if (fitted != frame)
        m_window.setGeometry(fitted.marginsRemoved(frameMargins()));
}

void WindowPlacement::save() const {
    if (m_path.isEmpty())
        return;
    // The directory is made before QSettings has to write the file into it.
    MakeUserDirectory(QFileInfo(m_path).path());
    QSettings settings(m_path, QSettings::IniFormat);
    // The size and place the window returns to from maximised.
    settings.setValue(GeometryKey, m_window.isMaximized() ? m_window.normalGeometry() : m_window.geometry());
    settings.setValue(MaximizedKey, m_window.isMaximized());
    settings.setValue(HostSplitterKey, m_hostSplitter.saveState());
    settings.setValue(QuerySplitterKey, m_querySplitter.saveState());
    settings.sync();
}

} // namespace corvane
