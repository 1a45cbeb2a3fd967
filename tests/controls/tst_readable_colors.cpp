// Every colour the controls set themselves is painted with a text colour that
// reads on it, under the default palette and under a dark one; measured on
// the pixels the widgets paint, by the WCAG contrast ratio.
#include "CheckDone.h"
#include "DataGridDelegate.h"
#include "EditEx.h"
#include "GridSession.h"
#include "ReadableColors.h"
#include "RowIndicator.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using corvane::contrastRatio;
using corvane::DataGridDelegate;
using corvane::ReadableContrast;
using corvane::TEditEx;
using corvane::test::Amount;
using corvane::test::GridSession;
using corvane::test::Name;
using corvane::test::Note;

namespace {

const QColor Aqua(0, 255, 255);

// A dark palette as dark themes set one up for the Fusion style.
QPalette darkPalette() {
    QPalette palette;
    const QColor window(53, 53, 53);
    const QColor base(42, 42, 42);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
    return palette;
}

// What a rectangle of painted pixels shows: its background (the colour most
// of it has) and its text (the pixel that stands out most from that).
struct Painted {
    QColor background;
    QColor text;
    double contrast() const { return contrastRatio(background, text); }
};

Painted painted(const QImage &image, QRect rect) {
    // The rim may hold a grid line or a frame.
    rect = rect.adjusted(2, 2, -2, -2).intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    Painted result;
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    result.background = QColor::fromRgb(most);
    result.text = result.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor colour = QColor::fromRgb(it.key());
        if (contrastRatio(result.background, colour) > result.contrast())
            result.text = colour;
    }
    return result;
}

// Glyphs big enough that their strokes have pixels of the full text colour.
QFont bigFont() {
    QFont font = QApplication::font();
    font.setPixelSize(30);
    return font;
}

QString describe(const Painted &p) {
    return u"text %1 on %2: contrast %3"_s.arg(p.text.name(), p.background.name())
        .arg(p.contrast(), 0, 'f', 2);
}

} // namespace

class TestReadableColors final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void contrastRatioIsWcags_data();
    void contrastRatioIsWcags();
    void gridLooksRead_data();
    void gridLooksRead();
    void focusedFieldReads_data();
    void focusedFieldReads();
    void lightLookStaysAsItWas();
};

void TestReadableColors::initTestCase() {
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
}

void TestReadableColors::cleanup() {
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void TestReadableColors::contrastRatioIsWcags_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same colour") << QColor(Qt::red) << QColor(Qt::red) << 1.0;
    QTest::newRow("mid grey on white") << QColor(128, 128, 128) << QColor(Qt::white) << 3.95;
    QTest::newRow("#767676 on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
    QTest::newRow("white on aqua") << QColor(Qt::white) << Aqua << 1.25;
}

void TestReadableColors::contrastRatioIsWcags() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
    QCOMPARE(contrastRatio(a, b), contrastRatio(b, a));
}

namespace {

using CellPick = std::function<QRect(GridSession &)>;

QRect cell(GridSession &s, int row, int column) {
    return s.grid->visualRect(s.index(row, column));
}

QRect indicatorSection(GridSession &s, int row) {
    QHeaderView *header = s.grid->rowIndicator();
    return QRect(0, header->sectionViewportPosition(row), header->viewport()->width(),
                 header->sectionSize(row));
}

void addPaletteRows(const char *name, bool onIndicator, int row, int column) {
    QTest::addRow("%s, default palette", name) << false << onIndicator << row << column;
    QTest::addRow("%s, dark palette", name) << true << onIndicator << row << column;
}

} // namespace

void TestReadableColors::gridLooksRead_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("onIndicator");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Row 0 has its name changed and its amount set to NULL, pending; row 2
    // is the current row.
    addPaletteRows("changed cell", false, 0, Name);
    addPaletteRows("changed NULL cell", false, 0, Amount);
    addPaletteRows("NULL cell", false, 1, Note);
    addPaletteRows("plain cell", false, 2, Note);
    addPaletteRows("row indicator, changed row", true, 0, -1);
    addPaletteRows("row indicator, current row", true, 2, -1);
}

void TestReadableColors::gridLooksRead() {
    QFETCH(bool, dark);
    QFETCH(bool, onIndicator);
    QFETCH(int, row);
    QFETCH(int, column);
    if (dark)
        QApplication::setPalette(darkPalette());
    GridSession s;
    s.grid->setFont(bigFont());
    s.window.resize(900, 500);
    s.loadStartRows();
    CHECK_DONE(s.show());
    QVERIFY(s.dataSet.moveTo(0));
    QVERIFY(s.dataSet.setValue(Name, u"WW"_s));
    QVERIFY(s.dataSet.setValue(Amount, QVariant()));
    s.grid->resizeRowsToContents();
    // The cells are measured as they look unselected.
    s.goTo(2, corvane::test::Id);
    s.grid->clearSelection();
    QCOMPARE(s.dataSet.changeCount(), 1);
    QCOMPARE(s.indicator(0), u"*"_s);

    const QImage image = onIndicator ? s.grid->rowIndicator()->viewport()->grab().toImage()
                                     : s.grid->viewport()->grab().toImage();
    const Painted look = painted(image, onIndicator ? indicatorSection(s, row) : cell(s, row, column));
    qInfo("%s", qPrintable(describe(look)));
    QVERIFY2(look.contrast() >= ReadableContrast, qPrintable(describe(look)));
}

void TestReadableColors::focusedFieldReads_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("focused");
    QTest::newRow("focused aqua field, default palette") << false << true;
    QTest::newRow("focused aqua field, dark palette") << true << true;
    QTest::newRow("field after the focus left, default palette") << false << false;
    QTest::newRow("field after the focus left, dark palette") << true << false;
}

void TestReadableColors::focusedFieldReads() {
    QFETCH(bool, dark);
    QFETCH(bool, focused);
    if (dark)
        QApplication::setPalette(darkPalette());
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new TEditEx(&window);
    auto *other = new TEditEx(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    field->setFont(bigFont());
    field->setFocusColor(Aqua);
    field->setText(u"WWWW"_s);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    if (!focused) {
        other->setFocus();
        QTRY_VERIFY(!field->hasFocus());
    }
    // Away from the text cursor, which blinks.
    field->setCursorPosition(0);
    field->deselect();
    const QImage image = field->grab().toImage();
    const Painted look = painted(image, QRect(QPoint(0, 0), field->size()).adjusted(4, 4, -4, -4));
    QCOMPARE(look.background, focused ? Aqua : field->normalColor());
    qInfo("%s", qPrintable(describe(look)));
    QVERIFY2(look.contrast() >= ReadableContrast, qPrintable(describe(look)));
}

// Under the default palette nothing changes but a grey that did not read:
// the same pale yellow under the palette's own black text, the same aqua.
void TestReadableColors::lightLookStaysAsItWas() {
    const QPalette light = QApplication::palette();
    QCOMPARE(DataGridDelegate::changedColor(light), QColor(255, 240, 180));
    QCOMPARE(DataGridDelegate::changedColor(), QColor(255, 240, 180));
    QCOMPARE(corvane::readableTextOn(QColor(255, 240, 180), light.color(QPalette::Text)),
             light.color(QPalette::Text));
    QCOMPARE(corvane::readableTextOn(Aqua, light.color(QPalette::Text)), light.color(QPalette::Text));
    // Mid grey (#808080) reads at 3.95:1 on white; the nearest that reads is #767676.
    QCOMPARE(DataGridDelegate::nullColor(), QColor(118, 118, 118));
    QCOMPARE(DataGridDelegate::nullColor(light, Qt::white), QColor(118, 118, 118));
    // Under a dark palette the tint is dark and the grey light.
    QVERIFY(corvane::isDark(DataGridDelegate::changedColor(darkPalette())));
    QVERIFY(DataGridDelegate::nullColor(darkPalette(), QColor(42, 42, 42)).lightness() > 128);
}

QTEST_MAIN(TestReadableColors)
#include "tst_readable_colors.moc"
