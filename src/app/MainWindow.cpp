/*
 * Ties the main window's controls to the handlers that work on the browse state, the two data sets
 * and the connection they share. Choosing a server kind sets the profile path and rebuilds the
 * host tree from that file; a double-click or Enter on a node then goes through the event filter
 * to the handler that connects or opens a table. Handlers run inside handle() or, where the work
 * may take long, handleOperation(), so a standard exception ends in the error box and not in Qt's
 * event loop. Closing the window and destroying it both close the data sets and the connection.
 */
#include "MainWindow.h"

#include "Blank.h"
#include "DataGrid.h"
#include "DefaultErrorHandler.h"
#include "HostProfileFile.h"
#include "Pictures.h"
#include "RadioGroup.h"
#include "TreeNodes.h"
#include "Version.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace corvane {

// One folder serves for profiles, program and data alike; the empty fourth field means no window
// placement is kept.
TCorvaneF00::TCorvaneF00(UserPrompts &prompts, const QString &folder, QWidget *parent)
    : TCorvaneF00(prompts, Folders{folder, folder, folder, {}}, parent) {}

TCorvaneF00::TCorvaneF00(UserPrompts &prompts, Folders folders, QWidget *parent)
    : QMainWindow(parent)
    , m_prompts(prompts)
    , m_folders(std::move(folders)) {
    // Has to come first: the control pointers are null until it has run, and the placement, the
    // grids and the signal connections below all dereference them.
    buildControls();
    m_placement.emplace(m_folders.windowSettings, *this, *Splitter2, *Splitter1);
    m_placement->restore();
    SDS1.setCommandType(CommandType::Table);
    SDS2.setCommandType(CommandType::Query);
    DBGrid1->setDataSet(&SDS1);
    DBGrid2->setDataSet(&SDS2);
    connectHandlers();
    buildHostCommands();
    exportHooks.osVersionText = &GetOsVersionText;
    exportHooks.localTime = [] { return QDateTime::currentDateTime(); };
}

TCorvaneF00::~TCorvaneF00() {
    FormDestroy();
    // Child widgets are destroyed after the members, so the grids would
    // outlive the data sets: let go of them first.
    DBGrid1->setDataSet(nullptr);
    DBGrid2->setDataSet(nullptr);
}

void TCorvaneF00::connectHandlers() {
    connect(Rg_Select, &RadioGroup::clicked, this, [this] { handle([this] { Rg_SelectClick(); }); });
    connect(Tr_host, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { handle([this, node] { Tr_hostChange(node); }); });
    connect(Tr_tables, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { handle([this, node] { Tr_tablesChange(node); }); });
    connect(bt_commit, &QToolButton::clicked, this,
            [this] { handleOperation([this] { bt_commitClick(); }); });
    connect(bt_rollback, &QToolButton::clicked, this, [this] { handle([this] { bt_rollbackClick(); }); });
    connect(bt_execute, &QToolButton::clicked, this,
            [this] { handleOperation([this] { bt_executeClick(); }); });
    // Both export buttons run the one command; only the active page counts.
    for (QToolButton *button : {bt_export, bt_export2})
        connect(button, &QToolButton::clicked, this,
                [this] { handleOperation([this] { bt_exportClick(); }); });
    connect(Act_F9, &QAction::triggered, this, [this] { handleOperation([this] { Act_F9Execute(); }); });
    // A double-click anywhere in a tree, on a node or on empty space, acts on
    // the selected node; itemDoubleClicked would miss the empty space.
    Tr_host->viewport()->installEventFilter(this);
    Tr_tables->viewport()->installEventFilter(this);
    // Enter on a node does what a double-click does.
    Tr_host->installEventFilter(this);
    // Key events go to the tree, which holds the focus, but mouse events go to its viewport, so
    // each tree needs the filter on both objects.
    Tr_tables->installEventFilter(this);
    // Ctrl+S commits as 更新 does, while the table page is in front.
    m_commitShortcut = new QAction(this);
    m_commitShortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_commitShortcut->setShortcutContext(Qt::WindowShortcut);
    // A shortcut only fires for an action that has been added to a widget; creating it with this
    // window as parent is not enough.
    addAction(m_commitShortcut);
    connect(m_commitShortcut, &QAction::triggered, this, [this] {
        if (PageControl1->currentWidget() == DataInfomation)
            handleOperation([this] { bt_commitClick(); });
    });
}

namespace {

bool isEnterKey(const QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Enter on the numeric keypad carries KeypadModifier, which is masked out here; Shift+Enter or
    // Ctrl+Enter leaves a modifier over and does not count.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool TCorvaneF00::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == Tr_host->viewport())
            handleOperation([this] { Tr_hostDblClick(); });
        else if (watched == Tr_tables->viewport())
            handleOperation([this] { Tr_tablesDblClick(); });
    }
    if (isEnterKey(event)) {
        if (watched == Tr_host) {
            handleOperation([this] { Tr_hostDblClick(); });
            return true;
        }
        if (watched == Tr_tables) {
            handleOperation([this] { Tr_tablesDblClick(); });
            return true;
        }
    }
    // A double-click also gets here after its handler has run, so the tree still does its own
    // handling of it; Enter was consumed above.
    return QMainWindow::eventFilter(watched, event);
}

void TCorvaneF00::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored.
    // Running FormShow for it would append the version to the title again and empty the browse
    // state.
    if (!event->spontaneous()) {
        handle([this] { FormShow(); });
        // Once the window manager has framed it, the title bar must be on screen.
        QTimer::singleShot(0, this, [this] { m_placement->keepOnScreen(); });
    }
}

void TCorvaneF00::closeEvent(QCloseEvent *event) {
    // Closing would drop changes not yet sent to the server: ask first.
    bool close = true;
    handle([this, &close] { close = ConfirmDiscardPendingChanges(); });
    if (!close) {
        event->ignore();
        return;
    }
    // Two separate handle() calls, so an error while closing the data sets is shown but keeps
    // neither the placement from being saved nor the event from being accepted.
    handle([this] { FormClose(); });
    handle([this] { m_placement->save(); });
    event->accept();
}

void TCorvaneF00::FormShow() {
    setWindowTitle(windowTitle() + u' ' + ProgramVersion.Text);
    ClearBrowseState();
}

void TCorvaneF00::FormClose() {
    CloseDataSets();
}

void TCorvaneF00::FormDestroy() {
    CloseDataSets();
}

void TCorvaneF00::ClearBrowseState() {
    m_browse.CurrentEntry.clear();
    m_browse.CurrentHost.clear();
    m_browse.CurrentUser.clear();
    m_browse.CurrentPassword.clear();
    m_browse.CurrentDatabase.clear();
    m_browse.CurrentKind.reset();
}

// Must stand repeated calls: it runs before each connect, when the window closes and again from
// the destructor. The data sets go before the connection they read through.
void TCorvaneF00::CloseDataSets() {
    SDS2.close();
    SDS1.close();
    FDB.close();
}

void TCorvaneF00::Rg_SelectClick() {
    const ServerKind kind = serverKindOfItem(Rg_Select->itemIndex());
    // LoadHostTree reads both the kind and the profile path, so both are set before it is called.
    m_browse.CurrentKind = kind;
    m_browse.ProfilePath = HostProfileFile::PathFor(m_folders.profiles, serverKindText(kind));
    LoadHostTree();
}

void TCorvaneF00::LoadHostTree() {
    const HostProfileFile file(m_browse.ProfilePath);
    Tr_host->clear();
    QStringList sections;
    file.ReadSections(sections);
    for (const QString &section : std::as_const(sections)) {
        const HostProfile profile = ReadHostProfile(file, section);
        // Only entries saved for this kind, compared exactly.
        if (serverKindFromText(profile.section) != m_browse.CurrentKind)
            continue;
        // The host node is added even when all its database names are blank, so the entry can
        // still be picked for modifying or deleting.
        QTreeWidgetItem *hostNode = AddNode(Tr_host, nullptr, profile.entryName, IconHost);
        for (const QString &database : profile.databases) {
            if (!IsBlank(database))
                AddNode(Tr_host, hostNode, database, IconDatabase);
        }
    }
    // A rebuilt tree starts with nothing selected, so the pop-up's modify and delete have no entry
    // to act on until the user picks one.
    Tr_host->setCurrentItem(nullptr);
    Tr_host->clearSelection();
}

void TCorvaneF00::Tr_hostChange(QTreeWidgetItem *node) {
    // The node is null when the tree loses its current item, as the reset in LoadHostTree can
    // cause.
    if (node && NodeImage(node) != IconHost)
        SetNodeSelectedImage(node, IconDatabase);
}

void TCorvaneF00::Tr_tablesChange(QTreeWidgetItem *node) {
    if (node)
        SetNodeSelectedImage(node, IconTable);
}

} // namespace corvane
