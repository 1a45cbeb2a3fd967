/*
 * Maps server kinds to their texts and back; the reverse lookup compares against serverKindText()
 * itself, so the two directions cannot drift apart.
 */
#include "ServerKind.h"

using namespace Qt::StringLiterals;

namespace corvane {

QString serverKindText(ServerKind kind) {
    switch (kind) {
    case ServerKind::MySQL:
        return u"MySQL"_s;
    case ServerKind::FireBird:
        return u"FireBird"_s;
    }
    return {};
}

std::optional<ServerKind> serverKindFromText(const QString &text) {
    for (const ServerKind kind : AllServerKinds) {
        // An exact comparison: "mysql" gives nothing.
        if (text == serverKindText(kind))
            return kind;
    }
    return std::nullopt;
}

ServerKind serverKindOfItem(int itemIndex) {
    return itemIndex == 0 ? ServerKind::MySQL : ServerKind::FireBird;
}

} // namespace corvane
