/*
 * Turns a database number into its key by position in SaveOrder: n = 1 reads index 4, "database1".
 */
#include "HostProfile.h"

namespace corvane::HostProfileKeys {

QString databaseKey(int n) {
    Q_ASSERT(n >= 1 && n <= DatabaseCount);
    return SaveOrder.at(static_cast<std::size_t>(3 + n));
}

} // namespace corvane::HostProfileKeys
