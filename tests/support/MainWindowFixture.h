#pragma once

#include "MainWindow.h"
#include "RecordingPrompts.h"
#include "ScratchDatabase.h"
#include "TestServers.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::test {

// The real main window over a folder of its own that stands for the program's
// folder, with its boxes recorded. A test class derives from it next to QObject.
class MainWindowFixture {
protected:
    QString exeDir() const { return m_dir.path() + u'/'; }

    // Starts a test afresh: no host profiles, no recorded boxes, and a new
    // window on screen. False when the window never shows.
    [[nodiscard]] bool openWindow();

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
    // Registers the server's database under `entry`, chooses the kind and
    // double-clicks the database, as the administrator.
    void connectAsAdmin(const ServerEnvironment &env, const QString &entry, const QString &database);
    // Double-clicks the table node of that name; false when there is none.
    [[nodiscard]] bool openTable(const QString &table);

    // A scratch database of its own on the server; false when it cannot be made.
    [[nodiscard]] bool openScratch(const ServerEnvironment &env);
    // A name in the scratch server's identifier quotes.
    QString quoted(const QString &name) const { return m_scratch->quote() + name + m_scratch->quote(); }

    QTemporaryDir m_dir;
    std::optional<ServerEnvironment> m_env;
    std::unique_ptr<ScratchDatabase> m_scratch;
    RecordingPrompts m_prompts;
    std::unique_ptr<TCorvaneF00> m_window;
};

} // namespace corvane::test
