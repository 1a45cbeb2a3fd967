#pragma once

#include "ClientDataSet.h"
#include "DataGrid.h"
#include "RecordingPrompts.h"
#include "SqlConnection.h"

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace corvane::test {

// The table every grid case starts from, in the order the grid shows it.
//   id | name | note | amount
//   1  | a    | x    | 10
//   2  | b    | NULL | 20
//   3  | ''   | z    | NULL
extern const QStringList StartRows;

enum GridColumn { Id, Name, Note, Amount };

// One grid case's world: a data set with its connection, and the grid in a
// window beside another control that can take the focus.
class GridSession final {
public:
    GridSession();

    // Opens the data set on the start rows without a server, as a table "t"
    // or as a query over it; nothing is read from or sent to a server.
    void loadStartRows(CommandType type = CommandType::Table);
    // Shows the grid on the open data set with the focus in it; returns an
    // error text, empty on success.
    QString show();

    QStringList shownRows() const;
    // True while the connection was never opened: on loaded rows, nothing the
    // keys did can have reached a server.
    bool neverConnected() const { return !connection.isConnected(); }

    QModelIndex index(int row, int column) const { return grid->model()->index(row, column); }
    QPoint currentCell() const { return {grid->currentIndex().row(), grid->currentIndex().column()}; }
    void goTo(int row, int column) { grid->setCurrentIndex(index(row, column)); }

    // Keys go where the user's keys go: to the focused widget (the cell editor
    // while one is open). What a key posts (an editor writes its text after
    // Enter) runs before the next one, as in the event loop.
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void type(const QString &text);

    // The open cell editor, if any.
    QLineEdit *editor() const;
    QString indicator(int row) const;

    SqlConnection connection;
    ClientDataSet dataSet{connection};
    RecordingPrompts prompts;
    QWidget window;
    DataGrid *grid = nullptr;
    QLineEdit *other = nullptr;
};

// The row indicator's marks of a row being browsed and one being typed in.
QString browsing();
QString typing();

} // namespace corvane::test
