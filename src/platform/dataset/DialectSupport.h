#pragma once

// Pieces the server dialects share; not for use outside them.

#include "ServerDialect.h"

#include <QMetaType>

namespace corvane {

const ServerDialect &mySqlDialect();
const ServerDialect &firebirdDialect();

bool isUnsignedType(QMetaType type);
bool isIntegerType(QMetaType type);
// The type whole numbers are held in: the widest of their sign.
QMetaType integerType(QMetaType reported);

} // namespace corvane
