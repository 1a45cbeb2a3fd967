#pragma once

#include <QIcon>
#include <QPixmap>

namespace corvane {

// Images of both trees, by index.
inline constexpr int IconHost = 0;     // a computer
inline constexpr int IconDatabase = 1; // a database cylinder
inline constexpr int IconTable = 2;    // a sheet with a magnifying glass

// The 16 x 16 tree image of an index.
QPixmap DrawTreeImage(int index);

// A 177 x 32 banner: the word in white bold letters on a dark-blue gradient bar.
QPixmap DrawBanner(const QString &word);

// The program's icon.
QIcon DrawProgramIcon();

} // namespace corvane
