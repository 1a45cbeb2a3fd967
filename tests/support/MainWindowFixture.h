#pragma once

#include "MainWindow.h"
#include "RecordingPrompts.h"
#include "ScratchDatabase.h"
#include "TestServers.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::test {

// The real main window over a folder of its own that stands for the program's
// folder, with its boxes recorded. A test class derives from it next to QObject.
//
// A test on a server starts with a session: the window afresh, a scratch
// database of the test's own and the window connected to it:
//     QFETCH(ServerKind, kind);
//     CORVANE_REQUIRE_SERVER(env, kind);
//     CHECK_DONE(openSession(env, [this] { return m_scratch->execAll({...}); }));
// and its cleanup() calls closeSession().
class MainWindowFixture {
protected:
    // Settings and other standard places go to the test locations, never the user's own.
    MainWindowFixture();

    QString exeDir() const { return m_dir.path() + u'/'; }

    // Starts a test afresh: no host profiles, no recorded boxes, and a new
    // window on screen. False when the window never shows.
    [[nodiscard]] bool openWindow();

    // A session without the connect: a new window and a scratch database on
    // the server, filled by `setUp` (an error text, empty on success; it may
    // use m_scratch and q()). Returns an error text, empty on success.
    [[nodiscard]] QString startSession(const ServerEnvironment &env, const std::function<QString()> &setUp);
    // Connects the window to the scratch database as the administrator: the
    // database registered under `entry`, the kind chosen and its node
    // double-clicked. An error text when any box showed meanwhile; the
    // recorded boxes and progress are cleared after.
    [[nodiscard]] QString connectSession(const QString &entry = QStringLiteral("host"));
    // startSession, then connectSession under "host".
    [[nodiscard]] QString openSession(const ServerEnvironment &env, const std::function<QString()> &setUp);
    // The window closed, then the scratch database dropped.
    void closeSession();

    // Registers a host of the server's kind in the profile file beside the program.
    void registerHost(const ServerEnvironment &env, const QString &entry, const QString &host,
                      const QString &user, const QString &password, const QStringList &databases);
    // Chooses the server's kind and expands the host tree.
    void choose(const ServerEnvironment &env);
    // A host node, or its database node when a database is given.
    QTreeWidgetItem *findNode(const QString &entry, const QString &database = QString()) const;
    // Selects the node with its first click and double-clicks it, as a user
    // does; without a node, double-clicks empty space of the tree.
    static void doubleClick(QTreeWidget *tree, QTreeWidgetItem *node);
    // Double-clicks the table node of that name; false when there is none.
    [[nodiscard]] bool openTable(const QString &table);

    // A name in the scratch server's identifier quotes.
    QString q(const QString &name) const { return m_scratch->quote() + name + m_scratch->quote(); }

    QTemporaryDir m_dir;
    std::optional<ServerEnvironment> m_env;
    std::unique_ptr<ScratchDatabase> m_scratch;
    RecordingPrompts m_prompts;
    std::unique_ptr<TCorvaneF00> m_window;
};

} // namespace corvane::test
