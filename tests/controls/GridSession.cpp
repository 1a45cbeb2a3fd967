/*
 * Gives a grid case its fixed rows, a window with the grid beside a second control, and key input
 * that goes to whichever widget has the focus. The order is loadStartRows(), show(), then keys,
 * because key(), type() and editor() rely on the application's focus widget, which exists only
 * once a window is active.
 */
#include "GridSession.h"

#include "RowIndicator.h"
#include "RowText.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvane::test {

// ∅ stands for NULL and nothing between two bars for an empty text, so row 3 has an empty name and
// a NULL amount. Keep in step with the values in loadStartRows().
const QStringList StartRows{u"1|a|x|10"_s, u"2|b|∅|20"_s, u"3||z|∅"_s};

namespace {

FieldInfo integerField(const QString &name) {
    FieldInfo field;
    field.name = name;
    field.kind = FieldKind::Integer;
    field.type = QMetaType::fromType<int>();
    return field;
}

FieldInfo textField(const QString &name, int maxLength) {
    FieldInfo field;
    field.name = name;
    field.kind = FieldKind::Text;
    field.type = QMetaType::fromType<QString>();
    field.maxLength = maxLength;
    return field;
}

} // namespace

// The window owns both widgets and is declared after the data set and the prompts, so the grid is
// destroyed before the objects it was given.
GridSession::GridSession() {
    auto *layout = new QVBoxLayout(&window);
    grid = new DataGrid(prompts, &window);
    other = new QLineEdit(&window);
    layout->addWidget(grid);
    layout->addWidget(other);
    window.resize(600, 300);
}

void GridSession::loadStartRows(CommandType type) {
    // The columns as "create table t (id integer primary key, name
    // varchar(40), note varchar(40), amount integer)" describes them.
    const QList<FieldInfo> fields{integerField(u"id"_s), textField(u"name"_s, 40), textField(u"note"_s, 40),
                                  integerField(u"amount"_s)};
    const QList<QVariantList> rows{
        {1, u"a"_s, u"x"_s, 10},
        {2, u"b"_s, QVariant(QMetaType::fromType<QString>()), 20},
        {3, u""_s, u"z"_s, QVariant(QMetaType::fromType<int>())},
    };
    dataSet.setCommandType(type);
    dataSet.setCommandText(type == CommandType::Table ? u"t"_s : u"select * from t order by id"_s);
    dataSet.loadRows(fields, rows);
}

QString GridSession::show() {
    grid->setDataSet(&dataSet);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return u"the window did not become active"_s;
    grid->setFocus();
    return {};
}

QStringList GridSession::shownRows() const {
    return dataSetRows(dataSet);
}

void GridSession::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QCoreApplication::processEvents();
}

void GridSession::type(const QString &text) {
    // The first character can open a cell editor that takes the focus, so the target is looked up
    // for each one: of "xyz", x goes to the grid and yz to the editor.
    for (const QChar c : text) {
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QCoreApplication::processEvents();
    }
}

QLineEdit *GridSession::editor() const {
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // The control beside the grid is a QLineEdit too, so the type alone does not tell a cell
    // editor.
    return line && grid->isAncestorOf(line) ? line : nullptr;
}

QString GridSession::indicator(int row) const {
    return grid->rowIndicator()->indicatorText(row);
}

QString browsing() {
    return RowIndicator::browseMark();
}

QString typing() {
    return RowIndicator::editMark();
}

} // namespace corvane::test
