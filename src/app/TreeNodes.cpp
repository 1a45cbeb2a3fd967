#include "TreeNodes.h"

#include "Pictures.h"

#include <QIcon>
#include <QTreeWidget>

namespace corvane {

namespace {

constexpr int ImageRole = Qt::UserRole + 1;
constexpr int SelectedImageRole = Qt::UserRole + 2;

void refreshIcon(QTreeWidgetItem *node) {
    QIcon icon;
    icon.addPixmap(DrawTreeImage(NodeImage(node)), QIcon::Normal);
    icon.addPixmap(DrawTreeImage(NodeSelectedImage(node)), QIcon::Selected);
    node->setIcon(0, icon);
}

// A node whose tooltip is its whole text, also after its label was edited
// in place, so a name too long for the narrow tree can still be read.
class TextTipNode final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    QVariant data(int column, int role) const override {
        if (role == Qt::ToolTipRole)
            return QTreeWidgetItem::data(column, Qt::DisplayRole);
        return QTreeWidgetItem::data(column, role);
    }
};

} // namespace

QTreeWidgetItem *AddNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &text, int image) {
    auto *node = parent ? new TextTipNode(parent) : new TextTipNode(tree);
    node->setText(0, text);
    node->setData(0, ImageRole, image);
    node->setData(0, SelectedImageRole, IconHost);
    refreshIcon(node);
    return node;
}

int NodeImage(const QTreeWidgetItem *node) {
    return node->data(0, ImageRole).toInt();
}

int NodeSelectedImage(const QTreeWidgetItem *node) {
    return node->data(0, SelectedImageRole).toInt();
}

void SetNodeSelectedImage(QTreeWidgetItem *node, int selectedImage) {
    if (NodeSelectedImage(node) == selectedImage)
        return;
    node->setData(0, SelectedImageRole, selectedImage);
    refreshIcon(node);
}

} // namespace corvane
