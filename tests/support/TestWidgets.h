#pragma once

#include <QStringList>

class QProgressDialog;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::test {

// The host tree as text: "entry[db1,db2]" per host node.
QStringList hostTreeText(const QTreeWidget *tree);

// The host node of an entry in the host tree, or its database node when a
// database is given; null when there is none.
QTreeWidgetItem *findNode(const QTreeWidget *tree, const QString &entry, const QString &database = {});

// The progress dialog on screen, or null when none shows.
QProgressDialog *visibleProgressDialog();

} // namespace corvane::test
