// Figures for fitting the grid's column widths on a wide table; not a test.
#include "ClientDataSet.h"
#include "DataGrid.h"
#include "RecordingPrompts.h"
#include "SqlConnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace corvane;

int main(int argc, char *argv[]) {
    // Built before the counts are read, because QApplication takes the Qt options it knows out of
    // argc and argv: after "-platform offscreen 50 10" the counts are still 50 and 10.
    QApplication app(argc, argv);
    // Text that is not a number becomes 0 through toInt(), which leaves the table without columns.
    const int columns = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const int rows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2000;

    QList<FieldInfo> fields;
    for (int column = 0; column < columns; ++column) {
        FieldInfo field;
        field.name = u"column_%1"_s.arg(column);
        field.kind = FieldKind::Text;
        field.type = QMetaType::fromType<QString>();
        field.maxLength = 40;
        fields.append(field);
    }
    QList<QVariantList> values;
    for (int row = 0; row < rows; ++row) {
        QVariantList line;
        for (int column = 0; column < columns; ++column)
            line.append(u"value %1 of row %2"_s.arg(column).arg(row));
        values.append(line);
    }

    SqlConnection connection;
    ClientDataSet dataSet(connection);
    dataSet.setCommandType(CommandType::Table);
    dataSet.setCommandText(u"wide"_s);
    dataSet.loadRows(fields, values);

    test::RecordingPrompts prompts;
    DataGrid grid(prompts);
    grid.resize(1000, 600);
    grid.show();
    QElapsedTimer timer;
    // Started only after the rows are loaded and the empty grid is shown, so the figure covers
    // setDataSet() alone. The event loop never runs, so work left to posted events is not counted.
    timer.start();
    grid.setDataSet(&dataSet);
    QTextStream(stdout) << columns << " columns x " << rows << " rows: widths fitted in " << timer.elapsed()
                        << " ms\n";
    return 0;
}
