/*
 * Paints the tree images, the banners and the program icon with QPainter instead of loading image
 * files. The helpers draw in 16 x 16 coordinates and expect a painter that the caller has opened
 * on a transparent canvas. DrawTreeImage picks a helper by index, while the icon runs from
 * DrawProgramIcon through DrawProgramIconImage, which scales the painter, to PaintProgramIcon. The
 * cylinder serves both the database node and the program icon, so changing it changes both.
 */
#include "Pictures.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

QPixmap transparentPixmap(int width, int height) {
    QPixmap pixmap(width, height);
    // A new pixmap has undefined content, so it must be filled before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawComputer(QPainter &p) {
    // Monitor with a blue screen, on a small stand.
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    // Half coordinates centre the one pixel pen on a pixel row: a line at 1.5 covers 1 to 2 and
    // stays sharp under antialiasing.
    p.drawRect(QRectF(1.5, 1.5, 13, 10));
    QLinearGradient screen(0, 3, 0, 10);
    screen.setColorAt(0, QColor(0x60, 0xa0, 0xff));
    screen.setColorAt(1, QColor(0x10, 0x40, 0xb0));
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    p.drawRect(QRectF(3, 3, 10, 7));
    p.setBrush(QColor(0x60, 0x60, 0x60));
    p.drawRect(QRectF(6, 12, 4, 1.5));
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xb0, 0xb0, 0xb0));
    p.drawRect(QRectF(3.5, 13.5, 9, 2));
}

void drawCylinder(QPainter &p) {
    const QColor body(0xe0, 0xa0, 0x20);
    const QColor rim(0x80, 0x50, 0x00);
    QLinearGradient shade(2, 0, 14, 0);
    shade.setColorAt(0, body.darker(130));
    shade.setColorAt(0.4, body.lighter(130));
    shade.setColorAt(1, body.darker(140));
    p.setPen(rim);
    p.setBrush(shade);
    QPainterPath side;
    side.moveTo(2.5, 3.5);
    side.lineTo(2.5, 12.5);
    // The angles are in degrees: from the left end at (2.5, 12.5), where the line above stopped,
    // counterclockwise through the bottom to (13.5, 12.5).
    side.arcTo(QRectF(2.5, 10.5, 11, 4), 180, 180);
    side.lineTo(13.5, 3.5);
    side.closeSubpath();
    p.drawPath(side);
    p.setBrush(body.lighter(150));
    p.drawEllipse(QRectF(2.5, 1.5, 11, 4));
    p.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, unlike arcTo, hence the factor of 16.
    p.drawArc(QRectF(2.5, 5.5, 11, 4), 180 * 16, 180 * 16);
}

void drawSheetWithLens(QPainter &p) {
    // A ruled sheet...
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 11, 13));
    p.setPen(QColor(0x70, 0x90, 0xc0));
    for (int y = 4; y <= 12; y += 2)
        p.drawLine(QPointF(3, y + 0.5), QPointF(11, y + 0.5));
    p.drawLine(QPointF(6.5, 3), QPointF(6.5, 13));
    // ...and a magnifying glass over its lower right corner.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    // The alpha of 200 lets the ruled lines show through the lens.
    p.setBrush(QColor(0xc0, 0xe0, 0xff, 200));
    p.drawEllipse(QRectF(7, 7, 5.5, 5.5));
    p.setPen(QPen(QColor(0x60, 0x30, 0x10), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 12), QPointF(14.5, 14.5));
}

} // namespace

QPixmap DrawTreeImage(int index) {
    QPixmap pixmap = transparentPixmap(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // An unknown index yields a fully transparent image of the usual size.
    switch (index) {
    case IconHost:
        drawComputer(p);
        break;
    case IconDatabase:
        drawCylinder(p);
        break;
    case IconTable:
        drawSheetWithLens(p);
        break;
    default:
        break;
    }
    return pixmap;
}

QPixmap DrawBanner(const QString &word) {
    QPixmap pixmap(177, 32);
    QPainter p(&pixmap);
    QLinearGradient bar(0, 0, 177, 0);
    bar.setColorAt(0, QColor(0x00, 0x10, 0x60));
    bar.setColorAt(1, QColor(0x30, 0x60, 0xc0));
    // The bar covers every pixel, so this pixmap needs no transparent fill first.
    p.fillRect(pixmap.rect(), bar);
    QFont font(u"Tahoma"_s);
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, word);
    return pixmap;
}

void PaintProgramIcon(QPainter &p) {
    // A database cylinder with a raven-dark band: the program's mark.
    drawCylinder(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x40));
    p.drawRect(QRectF(3, 7, 10, 2));
}

QImage DrawProgramIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by 16.0 keeps fractions: size 48 scales by 3, size 24 by 1.5.
    p.scale(size / 16.0, size / 16.0);
    PaintProgramIcon(p);
    return image;
}

QIcon DrawProgramIcon() {
    QIcon icon;
    // Each size is painted afresh, so larger icons are not enlarged from a small one.
    for (int size : ProgramIconSizes)
        icon.addPixmap(QPixmap::fromImage(DrawProgramIconImage(size)));
    return icon;
}

} // namespace corvane
