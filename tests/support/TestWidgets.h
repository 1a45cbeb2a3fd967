#pragma once

#include <QStringList>

class QTreeWidget;

namespace corvane::test {

// The host tree as text: "entry[db1,db2]" per host node.
QStringList hostTreeText(const QTreeWidget *tree);

} // namespace corvane::test
