#pragma once

#include <QLoggingCategory>

namespace corvane {

// Errors the window swallows on purpose (a query page run, a table that does
// not open) are logged here with their text, never shown to the user. Off by
// default; QT_LOGGING_RULES="corvane.app.info=true" shows them.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

} // namespace corvane
