// The host tree's pop-up commands: register, modify and delete a host entry.
#include "DefaultErrorHandler.h"
#include "HostDialog.h"
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "Pictures.h"
#include "RadioGroup.h"
#include "TreeNodes.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
#include <memory>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Keeps a right click from selecting a node: the commands act on the node the
// user selected before, and the menu opens from the context-menu request.
class RightButtonFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

QAction *addCommand(QMenu *menu, const QString &name, const QString &caption) {
    auto *action = new QAction(caption, menu);
    action->setObjectName(name);
    menu->addAction(action);
    return action;
}

QTreeWidgetItem *selectedNode(const QTreeWidget *tree) {
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

// A database node stands for the host entry above it.
QString entryNameOf(const QTreeWidgetItem *node) {
    if (NodeImage(node) == IconDatabase && node->parent())
        return node->parent()->text(0);
    return node->text(0);
}

} // namespace

void TCorvaneF00::buildHostCommands() {
    pm_host_ins = addCommand(PopupMenu1, u"pm_host_ins"_s, u"ホスト登録"_s);
    pm_host_mod = addCommand(PopupMenu1, u"pm_host_mod"_s, u"ホスト修正"_s);
    pm_host_del = addCommand(PopupMenu1, u"pm_host_del"_s, u"ホスト削除"_s);

    connect(pm_host_ins, &QAction::triggered, this, [this] { handle([this] { pm_host_insClick(); }); });
    connect(pm_host_mod, &QAction::triggered, this, [this] { handle([this] { pm_host_modClick(); }); });
    connect(pm_host_del, &QAction::triggered, this, [this] { handle([this] { pm_host_delClick(); }); });

    Tr_host->viewport()->installEventFilter(new RightButtonFilter(Tr_host));
    connect(Tr_host, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(Tr_host->viewport()->mapToGlobal(pos)); });
}

void TCorvaneF00::pm_host_insClick() {
    OpenHostDialog(QString());
}

void TCorvaneF00::pm_host_modClick() {
    // With nothing selected there is no entry to modify.
    if (const QTreeWidgetItem *node = selectedNode(Tr_host))
        OpenHostDialog(entryNameOf(node));
}

void TCorvaneF00::pm_host_delClick() {
    const QTreeWidgetItem *node = selectedNode(Tr_host);
    if (!node || !m_prompts.confirm(u"ホスト情報を削除していいですか？"_s))
        return;
    const QString entryName = entryNameOf(node);

    // The trees follow the file whether or not the erase went through; an
    // error then goes on to the default error box.
    const auto refreshTrees = [this] {
        LoadHostTree();
        Tr_tables->clear();
    };
    try {
        HostProfileFile file(m_browse.ProfilePath);
        file.EraseSection(entryName);
    } catch (...) {
        refreshTrees();
        throw;
    }
    refreshTrees();
}

void TCorvaneF00::OpenHostDialog(const QString &entryName) {
    const auto dialog = std::make_unique<TCorvaneF01>(
        m_prompts, m_folders.profiles,
        [this](const std::function<void()> &handler) { RunHandler(m_prompts, handler); }, this);

    // A register before any kind was chosen works on the first kind, chosen
    // as a user's click would choose it.
    if (Rg_Select->itemIndex() == -1)
        Rg_Select->setItemIndex(0);

    dialog->Kind = m_browse.CurrentKind.value_or(ServerKind::MySQL);
    dialog->EntryName = entryName;

    // The dialog's handlers report their own errors, so exec always returns.
    dialog->exec();
    if (dialog->Saved)
        LoadHostTree();
}

} // namespace corvane
