/*
 * Defines the application's logging category; by default only warnings and above pass.
 */
#include "AppLog.h"

namespace corvane {

Q_LOGGING_CATEGORY(lcApp, "corvane.app", QtWarningMsg)

} // namespace corvane
