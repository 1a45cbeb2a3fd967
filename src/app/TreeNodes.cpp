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

} // namespace

QTreeWidgetItem *AddNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &text, int image) {
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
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
