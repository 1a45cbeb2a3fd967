// The icon files the install puts into the desktop's icon theme are the
// picture the window draws as its icon: each PNG pixel for pixel, the SVG
// within antialiasing.
#include "Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

const QString IconDir = QStringLiteral(CORVANE_ICON_DIR);

QImage asArgb(const QImage &image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of one colour channel (alpha included) over all pixels.
int largestDifference(const QImage &a, const QImage &b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

class IconFilesTest final : public QObject {
    Q_OBJECT

private slots:
    void png_data();
    void png();
    void svg_data();
    void svg();
    void windowIcon();
};

void IconFilesTest::png_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

void IconFilesTest::png() {
    QFETCH(int, size);
    const QImage file(IconDir + u"/corvane_%1.png"_s.arg(size));
    QVERIFY(!file.isNull());
    QCOMPARE(file.size(), QSize(size, size));
    QCOMPARE(asArgb(file), asArgb(DrawProgramIconImage(size)));
}

void IconFilesTest::svg_data() {
    png_data();
}

void IconFilesTest::svg() {
    QFETCH(int, size);
    QSvgRenderer renderer(IconDir + u"/corvane.svg"_s);
    QVERIFY(renderer.isValid());
    QImage rendered(size, size, QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    // Edges are shaded a little differently through the SVG; a different
    // colour, shape or place is far beyond this.
    QVERIFY2(largestDifference(rendered, DrawProgramIconImage(size)) <= 64,
             qPrintable(QString::number(largestDifference(rendered, DrawProgramIconImage(size)))));
}

// The window's own icon has the sizes that the files have too.
void IconFilesTest::windowIcon() {
    const QIcon icon = DrawProgramIcon();
    for (const int size : ProgramIconSizes) {
        QCOMPARE(asArgb(icon.pixmap(size, size).toImage()), asArgb(DrawProgramIconImage(size)));
    }
}

} // namespace corvane

QTEST_MAIN(corvane::IconFilesTest)
#include "tst_icon_files.moc"
