#pragma once

#include <QString>
#include <optional>

namespace corvane {

// The two kinds of server the program speaks to. The text forms "MySQL" and
// "FireBird" are what the user sees, what names a host profile file and what
// an entry's "section" key holds; everywhere else the kind is this type.
enum class ServerKind {
    MySQL,
    FireBird,
};

inline constexpr ServerKind AllServerKinds[] = {ServerKind::MySQL, ServerKind::FireBird};

// "MySQL" or "FireBird".
QString serverKindText(ServerKind kind);

// The kind a text names, exactly as serverKindText writes it; nothing otherwise.
std::optional<ServerKind> serverKindFromText(const QString &text);

// The kind of a radio-group item: item 0 is MySQL, any other item Firebird.
ServerKind serverKindOfItem(int itemIndex);

} // namespace corvane
