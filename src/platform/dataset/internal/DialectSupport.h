#pragma once

// Pieces the server dialects share; not for use outside them.

#include "ServerDialect.h"

#include <QMetaType>
#include <QVariantList>

class QSqlDatabase;

namespace corvane {

const ServerDialect &mySqlDialect();
const ServerDialect &firebirdDialect();

bool isUnsignedType(QMetaType type);
bool isIntegerType(QMetaType type);
// The type whole numbers are held in: the widest of their sign.
QMetaType integerType(QMetaType reported);

// What a value type alone says about a column, for driver types a dialect
// does not know.
void describeByMetaType(FieldInfo &info, QMetaType type);

// Whether the statement, run with the values bound, yields a row; false
// when it cannot run.
bool yieldsRow(const QSqlDatabase &database, const QString &statement, const QVariantList &values);

} // namespace corvane
