/*
 * Lets tests look at the user interface through widget text and visibility instead of private
 * members. Two helpers walk a tree of hosts with databases one level below, comparing column 0;
 * the third searches the application's top-level windows.
 */
#include "TestWidgets.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTreeWidget>

namespace corvane::test {

QStringList hostTreeText(const QTreeWidget *tree) {
    QStringList result;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *host = tree->topLevelItem(i);
        QStringList databases;
        for (int j = 0; j < host->childCount(); ++j)
            databases.append(host->child(j)->text(0));
        result.append(host->text(0) + u'[' + databases.join(u',') + u']');
    }
    return result;
}

QTreeWidgetItem *findNode(const QTreeWidget *tree, const QString &entry, const QString &database) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *host = tree->topLevelItem(i);
        if (host->text(0) != entry)
            continue;
        if (database.isEmpty())
            return host;
        // A host without the wanted database does not end the search, so a later host node with
        // the same text is still tried.
        for (int j = 0; j < host->childCount(); ++j)
            if (host->child(j)->text(0) == database)
                return host->child(j);
    }
    return nullptr;
}

QProgressDialog *visibleProgressDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace corvane::test
