/*
 * Drives the main window through its widgets as a user would, against a scratch database on a test
 * server. A session opens the window, creates and fills the database, registers it in a host
 * profile and double-clicks its node. Each step runs only if the one before gave no error text,
 * and that text is what the test sees. The steps share the window, the scratch database, the
 * server environment and the recorded prompts.
 */
#include "MainWindowFixture.h"

#include "HostProfileFile.h"
#include "RadioGroup.h"
#include "TestWidgets.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace corvane::test {

MainWindowFixture::MainWindowFixture() {
    QStandardPaths::setTestModeEnabled(true);
}

bool MainWindowFixture::openWindow() {
    QFile::remove(HostProfileFile::PathFor(exeDir(), u"MySQL"_s));
    QFile::remove(HostProfileFile::PathFor(exeDir(), u"FireBird"_s));
    m_prompts.clear();
    // The new window is built before the assignment destroys an old one; prompts are cleared
    // first, so boxes raised during construction stay recorded.
    m_window = std::make_unique<TCorvaneF00>(m_prompts, exeDir());
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

void MainWindowFixture::registerHost(const ServerEnvironment &env, const QString &entry, const QString &host,
                                     const QString &user, const QString &password,
                                     const QStringList &databases) {
    HostProfile profile;
    profile.entryName = entry;
    profile.section = serverKindText(env.kind);
    profile.hostName = host;
    profile.userName = user;
    profile.passWord = password;
    for (int i = 0; i < databases.size(); ++i)
        profile.databases[std::size_t(i)] = databases.at(i);
    HostProfileFile file(HostProfileFile::PathFor(exeDir(), serverKindText(env.kind)));
    WriteHostProfile(file, profile);
}

void MainWindowFixture::choose(const ServerEnvironment &env) {
    m_window->Rg_Select->setItemIndex(env.kind == ServerKind::MySQL ? 0 : 1);
    m_window->LoadHostTree();
    // Nodes under a collapsed parent have no visible rectangle, and doubleClick needs one to aim
    // at.
    m_window->Tr_host->expandAll();
}

QTreeWidgetItem *MainWindowFixture::findNode(const QString &entry, const QString &database) const {
    return test::findNode(m_window->Tr_host, entry, database);
}

void MainWindowFixture::doubleClick(QTreeWidget *tree, QTreeWidgetItem *node) {
    if (node) {
        // Scrolling comes first so that the rectangle lies inside the viewport, whose coordinates
        // it uses.
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    } else {
        // Five pixels in from the bottom left corner; this is empty space only while the tree's
        // rows end above it.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, tree->viewport()->height() - 5));
    }
}

QString MainWindowFixture::startSession(const ServerEnvironment &env, const std::function<QString()> &setUp) {
    if (!openWindow())
        return u"the main window never showed"_s;
    m_env = env;
    m_scratch = std::make_unique<ScratchDatabase>(env);
    const QString error = m_scratch->create();
    return error.isEmpty() ? setUp() : error;
}

QString MainWindowFixture::connectSession(const QString &entry) {
    // Boxes recorded before this call are skipped: with 2 there already and 3 afterwards, only the
    // third is reported.
    const qsizetype before = m_prompts.shown().size();
    registerHost(*m_env, entry, hostWithPort(*m_env, m_env->port), m_env->adminUser, m_env->adminPassword,
                 {m_scratch->name()});
    choose(*m_env);
    doubleClick(m_window->Tr_host, findNode(entry, m_scratch->name()));
    const QStringList shown = m_prompts.texts().mid(before);
    m_prompts.clear();
    return shown.isEmpty() ? QString() : u"connecting showed: "_s + shown.join(u" / "_s);
}

QString MainWindowFixture::openSession(const ServerEnvironment &env, const std::function<QString()> &setUp) {
    const QString error = startSession(env, setUp);
    return error.isEmpty() ? connectSession() : error;
}

void MainWindowFixture::closeSession() {
    m_window.reset();
    m_scratch.reset();
}

bool MainWindowFixture::openTable(const QString &table) {
    // Without the recursive flag findItems looks at top-level nodes only; the first of several
    // matches is used.
    const QList<QTreeWidgetItem *> nodes = m_window->Tr_tables->findItems(table, Qt::MatchExactly);
    if (nodes.isEmpty())
        return false;
    doubleClick(m_window->Tr_tables, nodes.constFirst());
    return true;
}

} // namespace corvane::test
