#pragma once

#include "ClientDataSet.h"
#include "ServerKind.h"
#include "SqlConnection.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <utility>

namespace corvane::bench {

// What one measurement prints: key=value pairs on one line, for bench/run.
using Figures = QList<std::pair<QString, QString>>;

// A table as the window reaches it: a connection with a profile's settings
// and a table data set on it. Nothing is read until open().
class BenchTable final {
public:
    BenchTable(ServerKind kind, const QString &table);
    BenchTable(const BenchTable &) = delete;
    BenchTable &operator=(const BenchTable &) = delete;

    // Connects first, so that an open alone reads the rows.
    void connect() { connection.open(); }
    void open() { dataSet.open(); }

    SqlConnection connection;
    ClientDataSet dataSet{connection};
};

double millisecondsSince(const QElapsedTimer &timer);
QString millisecondsText(double milliseconds);

// Every column in the data set's order, as the grid shows them before a
// column is moved.
QList<int> allColumns(const ClientDataSet &dataSet);

// The rows the commit measurement changes: `count` rows spread evenly over
// the table, so that rows with NULLs are among them; fewer on a small table.
QList<int> rowsToChange(int rowCount, int count);
// The column those rows change.
QString changedColumnName();

// Time, CPU time and memory of opening the table (connected beforehand).
Figures measureOpen(ServerKind kind, const QString &table);
// The same of the query page running "select * from T" (the name quoted) on
// a data set of the query command type, as the page runs what is typed.
Figures measureQuery(ServerKind kind, const QString &table);
// Resident memory after the first open and after closing and opening again
// `times` times.
Figures measureReopen(ServerKind kind, const QString &table, int times);
// Time of the CSV export of the open table to a file, as the export command
// writes it.
Figures measureCsv(ServerKind kind, const QString &table, const QString &path);
// Time of writing `count` changed rows back with applyUpdates(). The rows
// stay changed on the server: bench/run puts the values back.
Figures measureCommit(ServerKind kind, const QString &table, int count);
// Writes the UPDATE statements the commit measurement sends, values written
// in, as one transaction for the server's command-line client.
Figures writeReferenceUpdates(ServerKind kind, const QString &table, int count, const QString &path);
// Time of the workbook export of the open table to a file, once there is one.
Figures measureWorkbook(ServerKind kind, const QString &table, const QString &path);

} // namespace corvane::bench
