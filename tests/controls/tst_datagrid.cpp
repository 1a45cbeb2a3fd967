// The data grid's keys, marks and NULL handling on a data set loaded without
// a server; what reaches a server is checked in tst_datagrid_server.cpp.
#include "CheckDone.h"
#include "ClientDataSet.h"
#include "DataGrid.h"
#include "DataGridDelegate.h"
#include "DataSetModel.h"
#include "GridSession.h"
#include "RecordingPrompts.h"
#include "RowIndicator.h"
#include "SqlConnection.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace corvane {

using namespace test;

class DataGridTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void typingThenLeavingRowPostsOneChange();
    void f2EditsTheCell();
    void escapeDropsCellThenRow();
    void insertAddsRowAtCurrent();
    void downOnLastRowAppends();
    void ctrlDeleteAsksFirst_data();
    void ctrlDeleteAsksFirst();
    void tabWrapsToNextRow();
    void nullIsShownAndSet();
    void emptyTextStaysApartFromNull();
    void textTheColumnCannotHoldIsReported();
    void digitsPastTheColumnAreReported_data();
    void digitsPastTheColumnAreReported();
    void currentCellFollowsDataSet();
    void readOnlyGridIgnoresEditingKeys_data();
    void readOnlyGridIgnoresEditingKeys();

    void columnWidthsFitHeaderAndFirstRows();
    void looksLikeADataGrid();
    void letsGoOfDestroyedDataSet();
};

void DataGridTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
}

void DataGridTest::typingThenLeavingRowPostsOneChange() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    // Right after a table opens its first row is ready for typing.
    s.dataSet.edit();
    QCOMPARE(s.indicator(0), typing());
    QCOMPARE(s.indicator(1), QString());

    s.goTo(0, Name);
    s.type(u"xyz"_s);
    QVERIFY(s.editor());
    QCOMPARE(s.editor()->text(), u"xyz"_s);
    QCOMPARE(s.dataSet.state(), DataSetState::Edit);
    QCOMPARE(s.dataSet.changeCount(), 0);

    s.key(Qt::Key_Down);
    QVERIFY(!s.editor());
    QCOMPARE(s.currentCell(), QPoint(1, Name));
    QCOMPARE(s.dataSet.currentRow(), 1);
    QCOMPARE(s.dataSet.state(), DataSetState::Browse);
    QCOMPARE(s.dataSet.changeCount(), 1);
    QCOMPARE(s.dataSet.rowStatus(0), RowStatus::Modified);
    QCOMPARE(s.shownRows().at(0), u"1|xyz|x|10"_s);
    // The pending change shows: a mark on the row, a tint on the changed cell only.
    QCOMPARE(s.indicator(0), u"*"_s);
    QCOMPARE(s.indicator(1), browsing());
    QCOMPARE(s.grid->cellStyle(s.index(0, Name)).backgroundBrush.color(), DataGridDelegate::changedColor());
    QCOMPARE(s.grid->cellStyle(s.index(0, Note)).backgroundBrush.style(), Qt::NoBrush);

    // Moving over rows without typing adds nothing.
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Up);
    s.key(Qt::Key_Up);
    QCOMPARE(s.dataSet.currentRow(), 0);
    QCOMPARE(s.dataSet.changeCount(), 1);
    QVERIFY(s.neverConnected());
}

void DataGridTest::f2EditsTheCell() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    s.goTo(1, Name);
    QCOMPARE(s.dataSet.state(), DataSetState::Browse);

    s.key(Qt::Key_F2);
    QVERIFY(s.editor());
    QCOMPARE(s.editor()->text(), u"b"_s);
    QCOMPARE(s.editor()->selectedText(), u"b"_s);
    QCOMPARE(s.dataSet.state(), DataSetState::Edit);
    QCOMPARE(s.indicator(1), typing());

    s.key(Qt::Key_End);
    s.type(u"2"_s);
    s.key(Qt::Key_Return);
    QVERIFY(!s.editor());
    QCOMPARE(s.shownRows().at(1), u"2|b2|∅|20"_s);
    // The row is still being edited: nothing is posted until it is left.
    QCOMPARE(s.dataSet.state(), DataSetState::Edit);
    QCOMPARE(s.dataSet.changeCount(), 0);
    QCOMPARE(s.indicator(1), typing() + u"*"_s);

    s.key(Qt::Key_Up);
    QCOMPARE(s.dataSet.currentRow(), 0);
    QCOMPARE(s.dataSet.changeCount(), 1);
    QCOMPARE(s.shownRows().at(1), u"2|b2|∅|20"_s);
    QVERIFY(s.neverConnected());
}

void DataGridTest::escapeDropsCellThenRow() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    s.goTo(0, Name);
    s.type(u"new"_s);
    s.key(Qt::Key_Return);
    s.key(Qt::Key_Right);
    s.type(u"tmp"_s);
    QCOMPARE(s.editor()->text(), u"tmp"_s);

    // The first Esc drops what was typed in the cell; the row keeps its other typing.
    s.key(Qt::Key_Escape);
    QVERIFY(!s.editor());
    QCOMPARE(s.shownRows().at(0), u"1|new|x|10"_s);
    QCOMPARE(s.dataSet.state(), DataSetState::Edit);

    // The next one drops the row's unposted changes.
    s.key(Qt::Key_Escape);
    QCOMPARE(s.shownRows(), StartRows);
    QCOMPARE(s.dataSet.state(), DataSetState::Browse);
    QCOMPARE(s.dataSet.rowStatus(0), RowStatus::Unchanged);
    QCOMPARE(s.indicator(0), browsing());
    QCOMPARE(s.dataSet.changeCount(), 0);
    QCOMPARE(s.currentCell(), QPoint(0, Note));

    // Without anything to drop, Esc changes nothing.
    s.key(Qt::Key_Escape);
    QCOMPARE(s.shownRows(), StartRows);
    QVERIFY(s.neverConnected());
}

void DataGridTest::insertAddsRowAtCurrent() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    s.goTo(1, Name);

    s.key(Qt::Key_Insert);
    QCOMPARE(s.dataSet.rowCount(), 4);
    QCOMPARE(s.dataSet.currentRow(), 1);
    QCOMPARE(s.dataSet.state(), DataSetState::Insert);
    QCOMPARE(s.currentCell(), QPoint(1, Name));
    QCOMPARE(s.shownRows(), QStringList({StartRows.at(0), u"∅|∅|∅|∅"_s, StartRows.at(1), StartRows.at(2)}));
    QCOMPARE(s.indicator(1), typing() + u"+"_s);

    s.goTo(1, Id);
    s.type(u"7"_s);
    s.key(Qt::Key_Tab);
    s.type(u"new"_s);
    s.key(Qt::Key_Up);
    QCOMPARE(s.dataSet.currentRow(), 0);
    QCOMPARE(s.dataSet.changeCount(), 1);
    QCOMPARE(s.dataSet.rowStatus(1), RowStatus::Inserted);
    QCOMPARE(s.shownRows().at(1), u"7|new|∅|∅"_s);
    QCOMPARE(s.indicator(1), u"+"_s);

    // A new row dropped with Esc goes again, and the row it was inserted at is current.
    s.goTo(2, Name);
    s.key(Qt::Key_Insert);
    QCOMPARE(s.dataSet.rowCount(), 5);
    s.key(Qt::Key_Escape);
    QCOMPARE(s.dataSet.rowCount(), 4);
    QCOMPARE(s.dataSet.currentRow(), 2);
    QCOMPARE(s.currentCell(), QPoint(2, Name));
    QCOMPARE(s.shownRows().at(2), StartRows.at(1));

    // So does an untouched one that is left downwards.
    s.key(Qt::Key_Insert);
    s.key(Qt::Key_Down);
    QCOMPARE(s.dataSet.rowCount(), 4);
    QCOMPARE(s.currentCell(), QPoint(2, Name));
    QCOMPARE(s.dataSet.changeCount(), 1);
    QVERIFY(s.neverConnected());
}

void DataGridTest::downOnLastRowAppends() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    s.goTo(2, Name);

    s.key(Qt::Key_Down);
    QCOMPARE(s.dataSet.rowCount(), 4);
    QCOMPARE(s.dataSet.currentRow(), 3);
    QCOMPARE(s.dataSet.state(), DataSetState::Insert);
    QCOMPARE(s.currentCell(), QPoint(3, Name));
    QCOMPARE(s.shownRows().at(3), u"∅|∅|∅|∅"_s);
    // An untouched new row at the end is not followed by another.
    s.key(Qt::Key_Down);
    QCOMPARE(s.dataSet.rowCount(), 4);

    // Another window taking the focus (a message box, say) leaves it alone.
    {
        QLineEdit elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        elsewhere.setFocus();
        QCOMPARE(QApplication::focusWidget(), &elsewhere);
        QCOMPARE(s.dataSet.rowCount(), 4);
    }
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QVERIFY(s.grid->hasFocus());
    QCOMPARE(s.dataSet.rowCount(), 4);
    QCOMPARE(s.dataSet.state(), DataSetState::Insert);

    // Moving up takes it away again.
    s.key(Qt::Key_Up);
    QCOMPARE(s.dataSet.rowCount(), 3);
    QCOMPARE(s.currentCell(), QPoint(2, Name));
    QCOMPARE(s.dataSet.changeCount(), 0);
    QCOMPARE(s.shownRows(), StartRows);

    // So does the grid losing the focus, also with an editor opened and left empty.
    s.key(Qt::Key_Down);
    s.key(Qt::Key_F2);
    QVERIFY(s.editor());
    s.other->setFocus();
    QVERIFY(s.other->hasFocus());
    QCOMPARE(s.dataSet.rowCount(), 3);
    QCOMPARE(s.dataSet.state(), DataSetState::Browse);
    QCOMPARE(s.currentCell(), QPoint(2, Name));

    // A new row with a value stays, as a pending new row.
    s.grid->setFocus();
    s.key(Qt::Key_Down);
    s.type(u"n"_s);
    s.key(Qt::Key_Up);
    QCOMPARE(s.dataSet.rowCount(), 4);
    QCOMPARE(s.dataSet.changeCount(), 1);
    QCOMPARE(s.dataSet.rowStatus(3), RowStatus::Inserted);
    QCOMPARE(s.shownRows().at(3), u"∅|n|∅|∅"_s);
    QCOMPARE(s.indicator(3), u"+"_s);
    QVERIFY(s.neverConnected());
}

void DataGridTest::ctrlDeleteAsksFirst_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void DataGridTest::ctrlDeleteAsksFirst() {
    QFETCH(bool, ok);
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    s.goTo(1, Note);
    s.prompts.answerNext(ok);

    s.key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(s.prompts.shown().size(), 1);
    QCOMPARE(s.prompts.shown().at(0).kind, RecordingPrompts::Kind::ConfirmOkCancel);
    QCOMPARE(s.prompts.shown().at(0).text, u"レコードを削除しますか？"_s);
    if (ok) {
        QCOMPARE(s.shownRows(), QStringList({StartRows.at(0), StartRows.at(2)}));
        QCOMPARE(s.dataSet.changeCount(), 1); // posted at once
        QCOMPARE(s.dataSet.currentRow(), 1);
        QCOMPARE(s.currentCell(), QPoint(1, Note));
    } else {
        QCOMPARE(s.shownRows(), StartRows);
        QCOMPARE(s.dataSet.changeCount(), 0);
        QCOMPARE(s.currentCell(), QPoint(1, Note));
    }
    QVERIFY(s.neverConnected());
}

void DataGridTest::tabWrapsToNextRow() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    s.goTo(0, Id);
    s.key(Qt::Key_Tab);
    QCOMPARE(s.currentCell(), QPoint(0, Name));

    // Tab out of an editor in the last cell: the text is written, the row
    // posted, and the first cell of the next row is current.
    s.goTo(0, Amount);
    s.type(u"99"_s);
    s.key(Qt::Key_Tab);
    QVERIFY(!s.editor());
    QCOMPARE(s.currentCell(), QPoint(1, Id));
    QCOMPARE(s.dataSet.currentRow(), 1);
    QCOMPARE(s.dataSet.changeCount(), 1);
    QCOMPARE(s.shownRows().at(0), u"1|a|x|99"_s);

    s.key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(s.currentCell(), QPoint(0, Amount));
    QCOMPARE(s.dataSet.currentRow(), 0);
    s.key(Qt::Key_Tab);
    QCOMPARE(s.currentCell(), QPoint(1, Id));

    // Past the last cell of the last row comes a new row; Shift+Tab out of it
    // while it is untouched takes it away again.
    s.goTo(2, Amount);
    s.key(Qt::Key_Tab);
    QCOMPARE(s.dataSet.rowCount(), 4);
    QCOMPARE(s.dataSet.state(), DataSetState::Insert);
    QCOMPARE(s.currentCell(), QPoint(3, Id));
    s.key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(s.dataSet.rowCount(), 3);
    QCOMPARE(s.currentCell(), QPoint(2, Amount));
    QVERIFY(s.grid->hasFocus());
    QVERIFY(s.neverConnected());
}

void DataGridTest::nullIsShownAndSet() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());

    // NULL reads "(NULL)" in grey italics; an empty text is empty and plain.
    const QStyleOptionViewItem null = s.grid->cellStyle(s.index(1, Note));
    QCOMPARE(null.text, DataSetModel::nullText());
    QVERIFY(null.font.italic());
    QCOMPARE(null.palette.color(QPalette::Text), DataGridDelegate::nullColor());
    const QStyleOptionViewItem empty = s.grid->cellStyle(s.index(2, Name));
    QCOMPARE(empty.text, QString());
    QVERIFY(!empty.font.italic());
    QVERIFY(empty.palette.color(QPalette::Text) != DataGridDelegate::nullColor());
    QVERIFY(!s.grid->cellStyle(s.index(0, Name)).font.italic());

    // Ctrl+0 sets the current cell to NULL.
    s.goTo(0, Name);
    s.key(Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(s.shownRows().at(0), u"1|∅|x|10"_s);
    QCOMPARE(s.dataSet.state(), DataSetState::Edit);
    QVERIFY(s.grid->cellStyle(s.index(0, Name)).font.italic());
    QCOMPARE(s.grid->cellStyle(s.index(0, Name)).backgroundBrush.color(), DataGridDelegate::changedColor());

    // Typing gives it a value again; the editor tells that the cell was NULL.
    s.type(u"v"_s);
    QCOMPARE(s.editor()->placeholderText(), DataSetModel::nullText());
    s.key(Qt::Key_Return);
    QCOMPARE(s.shownRows().at(0), u"1|v|x|10"_s);

    // Ctrl+0 while typing drops the typed text for NULL; a number column takes it too.
    s.type(u"abc"_s);
    s.key(Qt::Key_0, Qt::ControlModifier);
    QVERIFY(!s.editor());
    s.goTo(0, Amount);
    s.key(Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(s.shownRows().at(0), u"1|∅|x|∅"_s);
    s.key(Qt::Key_Down);
    QCOMPARE(s.dataSet.changeCount(), 1);
    QCOMPARE(s.shownRows().at(0), u"1|∅|x|∅"_s);

    // Opening and leaving the editor of a NULL cell keeps it NULL.
    s.goTo(1, Note);
    s.key(Qt::Key_F2);
    QCOMPARE(s.editor()->text(), QString());
    s.key(Qt::Key_Return);
    QCOMPARE(s.shownRows().at(1), StartRows.at(1));
    QCOMPARE(s.dataSet.rowStatus(1), RowStatus::Unchanged);

    // The context menu offers the same.
    s.goTo(2, Name);
    const std::unique_ptr<QMenu> menu = s.grid->createContextMenu();
    QCOMPARE(menu->actions().size(), 1);
    QAction *setNull = menu->actions().at(0);
    QCOMPARE(setNull->text(), u"NULL に設定"_s);
    QVERIFY(setNull->isEnabled());
    setNull->trigger();
    QCOMPARE(s.shownRows().at(2), u"3|∅|z|∅"_s);

    // What the server gets at the commit is checked against real servers.
    QVERIFY(s.neverConnected());
}

void DataGridTest::emptyTextStaysApartFromNull() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());

    // A text emptied by typing stays a text.
    s.goTo(0, Name);
    s.key(Qt::Key_F2);
    s.key(Qt::Key_Backspace);
    QCOMPARE(s.editor()->text(), QString());
    s.key(Qt::Key_Return);
    QVERIFY(!s.dataSet.value(0, Name).isNull());
    QCOMPARE(s.dataSet.value(0, Name).toString(), QString());
    QCOMPARE(s.grid->cellStyle(s.index(0, Name)).text, QString());
    QVERIFY(!s.grid->cellStyle(s.index(0, Name)).font.italic());

    // A number cannot be an empty text: emptying it makes it NULL.
    s.goTo(0, Amount);
    s.key(Qt::Key_F2);
    s.key(Qt::Key_Backspace);
    s.key(Qt::Key_Return);
    QVERIFY(s.dataSet.value(0, Amount).isNull());

    // A NULL cell typed into and emptied again holds an empty text.
    s.goTo(1, Note);
    s.type(u"q"_s);
    s.key(Qt::Key_Backspace);
    s.key(Qt::Key_Return);
    QVERIFY(!s.dataSet.value(1, Note).isNull());
    QCOMPARE(s.dataSet.rowStatus(1), RowStatus::Modified);
    QVERIFY(s.prompts.shown().isEmpty());

    s.key(Qt::Key_Up);
    QCOMPARE(s.dataSet.changeCount(), 2);
    // What the server gets at the commit is checked against real servers.
    QVERIFY(s.neverConnected());
}

void DataGridTest::textTheColumnCannotHoldIsReported() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    s.goTo(0, Amount);
    s.type(u"abc"_s);
    s.key(Qt::Key_Return);
    QCOMPARE(s.prompts.shown().size(), 1);
    QCOMPARE(s.prompts.shown().at(0).kind, RecordingPrompts::Kind::Error);
    QVERIFY2(s.prompts.shown().at(0).text.contains(u"'abc'"_s), qPrintable(s.prompts.shown().at(0).text));
    QCOMPARE(s.shownRows(), StartRows);
    s.key(Qt::Key_Down);
    QCOMPARE(s.dataSet.changeCount(), 0);
}

// A number the column's precision or scale cannot hold is refused with a
// message that names them; the cell keeps its value and nothing is pending.
void DataGridTest::digitsPastTheColumnAreReported_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<QString>("shown");

    const QString limits = u"この列の数値は精度 18、位取り 4 です（整数部 14 桁、小数部 4 桁まで）。"_s;
    QTest::newRow("a fifth decimal") << u"1.00005"_s
                                     << u"'1.00005' は列 price の値として正しくありません。"_s + limits
                                     << u"1|2.5000"_s;
    QTest::newRow("fifteen whole digits")
        << u"-100000000000000"_s << u"'-100000000000000' は列 price の値として正しくありません。"_s + limits
        << u"1|2.5000"_s;
    QTest::newRow("not a number") << u"1.2x"_s << u"'1.2x' は列 price の値として正しくありません。"_s
                                  << u"1|2.5000"_s;
    QTest::newRow("trailing zeros") << u"3.250000"_s << QString() << u"1|3.2500"_s;
}

void DataGridTest::digitsPastTheColumnAreReported() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    GridSession s;
    FieldInfo id;
    id.name = u"id"_s;
    id.kind = FieldKind::Integer;
    id.type = QMetaType::fromType<int>();
    FieldInfo price;
    price.name = u"price"_s;
    price.kind = FieldKind::Decimal;
    price.type = QMetaType::fromType<QString>();
    price.scale = 4;
    price.declaredPrecision = 18; // NUMERIC(18,4)
    s.dataSet.setCommandType(CommandType::Table);
    s.dataSet.setCommandText(u"t"_s);
    s.dataSet.loadRows({id, price}, {{1, u"2.5000"_s}});
    CHECK_DONE(s.show());

    s.goTo(0, 1);
    s.type(typed);
    s.key(Qt::Key_Return);
    if (message.isEmpty()) {
        QVERIFY(s.prompts.shown().isEmpty());
    } else {
        QCOMPARE(s.prompts.shown().size(), 1);
        QCOMPARE(s.prompts.shown().at(0).kind, RecordingPrompts::Kind::Error);
        QCOMPARE(s.prompts.shown().at(0).text, message);
    }
    QCOMPARE(s.shownRows(), QStringList{shown});
    QCOMPARE(s.dataSet.isModified(), message.isEmpty());
    s.dataSet.post();
    QCOMPARE(s.dataSet.changeCount(), message.isEmpty() ? 1 : 0);
    QVERIFY(s.neverConnected());
}

void DataGridTest::currentCellFollowsDataSet() {
    GridSession s;
    s.loadStartRows();
    CHECK_DONE(s.show());
    QCOMPARE(s.currentCell(), QPoint(0, Id));

    s.goTo(0, Note);
    s.dataSet.moveTo(2);
    QCOMPARE(s.currentCell(), QPoint(2, Note));

    // A click moves the data set, posting the row left.
    s.key(Qt::Key_0, Qt::ControlModifier);
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.grid->visualRect(s.index(1, Name)).center());
    QCOMPARE(s.currentCell(), QPoint(1, Name));
    QCOMPARE(s.dataSet.currentRow(), 1);
    QCOMPARE(s.dataSet.changeCount(), 1);

    // A double-click opens the editor.
    QTest::mouseDClick(s.grid->viewport(), Qt::LeftButton, {}, s.grid->visualRect(s.index(1, Name)).center());
    QVERIFY(s.editor());
    QCOMPARE(s.dataSet.state(), DataSetState::Edit);
    s.type(u"c"_s);
    // The main window writes an open editor before it commits.
    s.grid->commitCellEditor();
    QVERIFY(!s.editor());
    QCOMPARE(s.shownRows().at(1), u"2|c|∅|20"_s);

    // Moves of the data set's own (an export starting at the first row) take the grid along.
    QVERIFY(s.dataSet.first());
    QCOMPARE(s.currentCell(), QPoint(0, Name));
    QCOMPARE(s.dataSet.changeCount(), 2);

    // Cancelling every change and reopening keep the grid on the data set's
    // row, and the widths the user gave the columns.
    for (int column = 0; column < 4; ++column)
        QCOMPARE(s.grid->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive);
    s.grid->setColumnWidth(Note, 123);
    s.dataSet.cancelUpdates();
    QCOMPARE(s.shownRows(), StartRows);
    QCOMPARE(s.currentCell(), QPoint(0, Name));
    QCOMPARE(s.grid->columnWidth(Note), 123);
    s.dataSet.close();
    QCOMPARE(s.grid->model()->rowCount(), 0);
    s.loadStartRows();
    QCOMPARE(s.grid->model()->rowCount(), 3);
    QCOMPARE(s.grid->model()->columnCount(), 4);
    QCOMPARE(s.currentCell(), QPoint(0, Name));
}

void DataGridTest::readOnlyGridIgnoresEditingKeys_data() {
    QTest::addColumn<CommandType>("type");
    QTest::newRow("query") << CommandType::Query;
    QTest::newRow("table") << CommandType::Table;
}

void DataGridTest::readOnlyGridIgnoresEditingKeys() {
    QFETCH(CommandType, type);
    GridSession s;
    s.grid->setReadOnly(true);
    s.loadStartRows(type);
    CHECK_DONE(s.show());
    QCOMPARE(s.grid->selectionBehavior(), QAbstractItemView::SelectRows);

    s.goTo(0, Name);
    QVERIFY(s.grid->selectionModel()->isRowSelected(0, {}));
    s.type(u"b"_s); // would be an edit, or a jump to the row starting with "b"
    QVERIFY(!s.editor());
    QCOMPARE(s.currentCell(), QPoint(0, Name));
    s.key(Qt::Key_F2);
    s.key(Qt::Key_Insert);
    s.key(Qt::Key_Delete, Qt::ControlModifier);
    s.key(Qt::Key_0, Qt::ControlModifier);
    QTest::mouseDClick(s.grid->viewport(), Qt::LeftButton, {}, s.grid->visualRect(s.index(0, Name)).center());
    QVERIFY(!s.editor());
    QVERIFY(!s.grid->setCurrentCellNull());
    QVERIFY(!s.grid->createContextMenu()->actions().at(0)->isEnabled());
    QCOMPARE(s.currentCell(), QPoint(0, Name));

    s.goTo(2, Note);
    s.key(Qt::Key_Down);
    s.key(Qt::Key_Tab);
    QCOMPARE(s.currentCell(), QPoint(2, Amount));
    s.key(Qt::Key_Tab);
    QCOMPARE(s.currentCell(), QPoint(2, Amount));
    QVERIFY(s.grid->selectionModel()->isRowSelected(2, {}));

    QCOMPARE(s.shownRows(), StartRows);
    QCOMPARE(s.dataSet.state(), DataSetState::Browse);
    QCOMPARE(s.dataSet.changeCount(), 0);
    QVERIFY(s.prompts.shown().isEmpty());
    QCOMPARE(s.indicator(2), browsing());
}

// A wide table: every column fits its header and the first rows, within the
// fitted bounds; a value further down is not measured, so it does not widen
// its column.
void DataGridTest::columnWidthsFitHeaderAndFirstRows() {
    constexpr int Columns = 1000;
    constexpr int Rows = DataGrid::FittedRows + 5;
    enum { LongHeader = 1, WideSampledValue = 2, WideLaterValue = 3 };
    const QString wide = QString(20, u'W');

    QList<FieldInfo> fields;
    for (int column = 0; column < Columns; ++column) {
        FieldInfo field;
        field.name = column == LongHeader ? u"a_column_whose_header_is_much_longer_than_its_values"_s
                                          : u"c%1"_s.arg(column);
        field.kind = FieldKind::Text;
        field.type = QMetaType::fromType<QString>();
        field.maxLength = 40;
        fields.append(field);
    }
    QList<QVariantList> rows;
    for (int row = 0; row < Rows; ++row) {
        QVariantList values;
        for (int column = 0; column < Columns; ++column)
            values.append(u"v"_s);
        rows.append(values);
    }
    rows[3][WideSampledValue] = wide;
    rows[DataGrid::FittedRows][WideLaterValue] = wide;

    GridSession s;
    s.dataSet.setCommandType(CommandType::Table);
    s.dataSet.setCommandText(u"wide"_s);
    s.dataSet.loadRows(fields, rows);
    CHECK_DONE(s.show());

    const auto cellHint = [&](int row, int column) {
        const QModelIndex index = s.index(row, column);
        return s.grid->itemDelegate()->sizeHint(s.grid->cellStyle(index), index).width();
    };
    const int narrowest = s.grid->columnWidth(0);
    for (int column = 0; column < Columns; ++column) {
        int fitting = s.grid->horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < DataGrid::FittedRows; ++row)
            fitting = std::max(fitting, cellHint(row, column));
        const int width = s.grid->columnWidth(column);
        QVERIFY2(width >= std::min(fitting, 320) && width <= std::max(narrowest, 320),
                 qPrintable(u"column %1: width %2, fitting %3"_s.arg(column).arg(width).arg(fitting)));
    }
    QVERIFY(s.grid->columnWidth(LongHeader) > narrowest);
    QVERIFY(s.grid->columnWidth(WideSampledValue) > narrowest);
    QCOMPARE(s.grid->columnWidth(WideLaterValue), narrowest);
    QVERIFY(cellHint(DataGrid::FittedRows, WideLaterValue) > narrowest);
}

void DataGridTest::looksLikeADataGrid() {
    RecordingPrompts prompts;
    DataGrid grid(prompts);
    for (const QWidget *widget :
         {static_cast<const QWidget *>(&grid), static_cast<const QWidget *>(grid.horizontalHeader()),
          static_cast<const QWidget *>(grid.verticalHeader())}) {
        QCOMPARE(widget->font().families().value(0), u"Tahoma"_s);
        QVERIFY(widget->font().families().contains(u"Noto Sans CJK JP"_s));
        QCOMPARE(widget->font().pixelSize(), 13);
    }
    QVERIFY(grid.showGrid());
    QVERIFY(grid.tabKeyNavigation());
    QVERIFY(!grid.horizontalHeader()->isHidden());
    QVERIFY(!grid.verticalHeader()->isHidden());
    QCOMPARE(grid.verticalHeader(), static_cast<QHeaderView *>(grid.rowIndicator()));
    QVERIFY(grid.horizontalHeader()->sectionsMovable()); // a title can be dragged to move its column
    QVERIFY(!grid.isReadOnly());
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectItems);
    QVERIFY(grid.editTriggers() & QAbstractItemView::AnyKeyPressed);
    QVERIFY(grid.editTriggers() & QAbstractItemView::EditKeyPressed);
    QCOMPARE(grid.setNullAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));

    grid.setReadOnly(true);
    QVERIFY(grid.isReadOnly());
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    grid.setReadOnly(false);
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectItems);
}

void DataGridTest::letsGoOfDestroyedDataSet() {
    RecordingPrompts prompts;
    DataGrid grid(prompts);
    SqlConnection connection;
    auto dataSet = std::make_unique<ClientDataSet>(connection);
    grid.setDataSet(dataSet.get());
    QCOMPARE(grid.dataSet(), dataSet.get());
    QVERIFY(grid.dataSetModel());
    QCOMPARE(grid.model(), grid.dataSetModel());

    dataSet.reset();
    QVERIFY(!grid.dataSet());
    QVERIFY(!grid.dataSetModel());
    QVERIFY(!grid.model());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTest::keyClick(&grid, Qt::Key_Insert);
    QTest::keyClick(&grid, Qt::Key_Down);
    QVERIFY(!grid.setCurrentCellNull());
}

} // namespace corvane

QTEST_MAIN(corvane::DataGridTest)
#include "tst_datagrid.moc"
