#include "MainWindowFixture.h"

#include "HostProfileFile.h"
#include "RadioGroup.h"
#include "TestWidgets.h"

#include <QFile>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace corvane::test {

bool MainWindowFixture::openWindow() {
    QFile::remove(HostProfileFile::PathFor(exeDir(), u"MySQL"_s));
    QFile::remove(HostProfileFile::PathFor(exeDir(), u"FireBird"_s));
    m_prompts.clear();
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
    m_window->Tr_host->expandAll();
}

QTreeWidgetItem *MainWindowFixture::findNode(const QString &entry, const QString &database) const {
    return test::findNode(m_window->Tr_host, entry, database);
}

void MainWindowFixture::doubleClick(QTreeWidget *tree, QTreeWidgetItem *node) {
    if (node) {
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    } else {
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, tree->viewport()->height() - 5));
    }
}

void MainWindowFixture::connectAsAdmin(const ServerEnvironment &env, const QString &entry,
                                       const QString &database) {
    registerHost(env, entry, hostWithPort(env, env.port), env.adminUser, env.adminPassword, {database});
    choose(env);
    doubleClick(m_window->Tr_host, findNode(entry, database));
}

bool MainWindowFixture::openScratch(const ServerEnvironment &env) {
    m_env = env;
    m_scratch = std::make_unique<ScratchDatabase>(env);
    const QString error = m_scratch->create();
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return error.isEmpty();
}

bool MainWindowFixture::openTable(const QString &table) {
    const QList<QTreeWidgetItem *> nodes = m_window->Tr_tables->findItems(table, Qt::MatchExactly);
    if (nodes.isEmpty())
        return false;
    doubleClick(m_window->Tr_tables, nodes.constFirst());
    return true;
}

} // namespace corvane::test
