#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {

// A tree node carries two image indices like the old tree view: the image and
// the image while selected. A Qt item has one icon, so the icon is built with
// the image in its normal mode and the image-while-selected in its selected
// mode; the view draws the selected mode for a selected node.

// Adds a node at the end of `parent` (or as a root when null), collapsed, with
// `image` as its image and image 0 while selected until a handler changes it.
// Its tooltip is its whole text.
QTreeWidgetItem *AddNode(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &text, int image);

int NodeImage(const QTreeWidgetItem *node);
int NodeSelectedImage(const QTreeWidgetItem *node);
void SetNodeSelectedImage(QTreeWidgetItem *node, int selectedImage);

} // namespace corvane
