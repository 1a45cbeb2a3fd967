#pragma once

#include "ServerKind.h"

#include <QString>
#include <optional>

namespace corvane {

// What the main window remembers of the user's browsing: the profile file of
// the chosen kind and the host and database last picked.
struct BrowseState {
    QString ProfilePath;
    QString CurrentEntry;
    QString CurrentHost;
    QString CurrentUser;
    QString CurrentPassword;
    QString CurrentDatabase;
    std::optional<ServerKind> CurrentKind; // nothing until a kind is chosen
};

} // namespace corvane
