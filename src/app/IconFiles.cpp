// Writes the program icon as the files a desktop installs: corvane.svg and
// one PNG per size, all painted by PaintProgramIcon, so the menu shows the
// picture the window shows.
//   corvane_icon_files OUTPUT_DIR SIZE...
#include "Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>
#include <QTextStream>

using namespace corvane;
using namespace Qt::StringLiterals;

namespace {

bool writeSvg(const QString &path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(16, 16));
    svg.setViewBox(QRect(0, 0, 16, 16));
    svg.setTitle(u"Corvane"_s);
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    PaintProgramIcon(painter);
    return painter.end();
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QTextStream errors(stderr);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2) {
        errors << "usage: corvane_icon_files OUTPUT_DIR SIZE..." << Qt::endl;
        return 2;
    }
    const QDir output(arguments.first());
    if (!output.mkpath(u"."_s)) {
        errors << "cannot create " << output.path() << Qt::endl;
        return 1;
    }
    if (!writeSvg(output.filePath(u"corvane.svg"_s))) {
        errors << "cannot write " << output.filePath(u"corvane.svg"_s) << Qt::endl;
        return 1;
    }
    for (const QString &sizeText : arguments.mid(1)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        const QString path = output.filePath(u"corvane_%1.png"_s.arg(size));
        if (!ok || size <= 0 || !DrawProgramIconImage(size).save(path, "PNG")) {
            errors << "cannot write " << path << Qt::endl;
            return 1;
        }
    }
    return 0;
}
