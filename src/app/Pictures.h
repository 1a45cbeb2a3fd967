#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

class QPainter;

namespace corvane {

// Images of both trees, by index.
inline constexpr int IconHost = 0;     // a computer
inline constexpr int IconDatabase = 1; // a database cylinder
inline constexpr int IconTable = 2;    // a sheet with a magnifying glass

// The 16 x 16 tree image of an index.
QPixmap DrawTreeImage(int index);

// A 177 x 32 banner: the word in white bold letters on a dark-blue gradient bar.
QPixmap DrawBanner(const QString &word);

// The program's icon: the window's in these sizes; the installed PNG and SVG
// files are painted by PaintProgramIcon too, so all are one picture.
inline constexpr int ProgramIconSizes[] = {16, 32, 48, 64};
QIcon DrawProgramIcon();
// One size of it.
QImage DrawProgramIconImage(int size);
// The icon on a 16 x 16 canvas; scale the painter for another size.
void PaintProgramIcon(QPainter &painter);

} // namespace corvane
