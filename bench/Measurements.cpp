/*
 * Runs the benchmark's measurements and returns their results as figures, letting CorvaneError
 * pass to the caller. Each one connects before it measures, so that the cost of connecting stays
 * out of the figures; those of the export and commit also open the table before their clock
 * starts. measureCommit and writeReferenceUpdates share rowsToChange, changedColumnName and
 * incremented, so that on the same table contents the script makes the same changes as the commit.
 * Changing one of these helpers therefore changes both sides of that comparison.
 */
#include "Measurements.h"

#include "BenchConnection.h"
#include "CorvaneError.h"
#include "CsvWriter.h"
#include "LocaleCharset.h"
#include "ProcessMemory.h"
#include "ReferenceStatements.h"
#include "SourceWalk.h"
#include "StatementWriter.h"
#include "WholeFile.h"
#include "WorkbookMeasurement.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>
#include <malloc.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace corvane::bench {

namespace {

QString number(qint64 value) {
    return QString::number(value);
}

// The table's column of that name; throws when it has none.
int requiredColumn(const ClientDataSet &dataSet, const QString &name) {
    const int column = dataSet.fieldIndex(name);
    if (column < 0)
        throw CorvaneError(u"the table has no column "_s + name);
    return column;
}

// The position in the list is the column index, which writeReferenceUpdates relies on to replace a
// single value.
QVariantList rowValues(const ClientDataSet &dataSet, int row) {
    QVariantList values;
    values.reserve(dataSet.columnCount());
    for (int column = 0; column < dataSet.columnCount(); ++column)
        values.append(dataSet.value(row, column));
    return values;
}

// 41 becomes 42. A NULL converts to 0 and so becomes 1, which means that rows with NULL in the
// column are changed as well.
QVariant incremented(const QVariant &value) {
    return QVariant(value.toLongLong() + 1);
}

// User and system CPU time of this process so far.
double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Time, CPU and memory of reading a data set whose connection is open; the
// figures `open` and `query` print.
Figures measureRead(ClientDataSet &dataSet) {
    const ProcessMemory before = readProcessMemory();
    // Read after the memory and just before the timer, so that parsing /proc counts neither as
    // time nor as CPU use of the read.
    const double cpuBefore = cpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    dataSet.open();
    const double elapsed = millisecondsSince(timer);
    const double cpu = cpuMilliseconds() - cpuBefore;
    const ProcessMemory after = readProcessMemory();
    // peak_added_bytes sets the highest memory against what was resident before: 50000 KiB before
    // and a peak of 62000 KiB give 12000 * 1024 = 12288000. The peak is that of the whole process
    // life, which is why a run takes one measurement only.
    return {
        {u"rows"_s, number(dataSet.rowCount())},
        {u"columns"_s, number(dataSet.columnCount())},
        {u"open_ms"_s, millisecondsText(elapsed)},
        {u"cpu_ms"_s, millisecondsText(cpu)},
        {u"rss_before_kib"_s, number(before.residentKiB)},
        {u"rss_after_kib"_s, number(after.residentKiB)},
        {u"hwm_after_kib"_s, number(after.peakKiB)},
        {u"peak_added_bytes"_s, number((after.peakKiB - before.residentKiB) * 1024)},
    };
}

} // namespace

BenchTable::BenchTable(ServerKind kind, const QString &table) {
    connection.applySettings(benchSettings(kind));
    dataSet.setCommandType(CommandType::Table);
    dataSet.setCommandText(table);
}

// Goes through nanoseconds to keep the fraction, which elapsed() would drop: 1234567 ns is
// 1.234567 ms.
double millisecondsSince(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QString millisecondsText(double milliseconds) {
    return QString::number(milliseconds, 'f', 1);
}

QList<int> allColumns(const ClientDataSet &dataSet) {
    QList<int> columns;
    for (int column = 0; column < dataSet.columnCount(); ++column)
        columns.append(column);
    return columns;
}

QList<int> rowsToChange(int rowCount, int count) {
    QList<int> rows;
    // Also keeps the division below from dividing by zero.
    if (count <= 0)
        return rows;
    // With 1000 rows and a count of 10 the step is 100, giving rows 99, 199 and so on to 999. With
    // 3 rows and a count of 10 the step is held at 1, giving rows 0, 1 and 2. An empty table gives
    // no rows.
    const int step = std::max(1, rowCount / count);
    for (int row = step - 1; row < rowCount && rows.size() < count; row += step)
        rows.append(row);
    return rows;
}

// The measured table must have this column; requiredColumn throws for one that does not.
QString changedColumnName() {
    return u"数量"_s;
}

Figures measureOpen(ServerKind kind, const QString &table) {
    BenchTable bench(kind, table);
    bench.connect();
    return measureRead(bench.dataSet);
}

Figures measureQuery(ServerKind kind, const QString &table) {
    SqlConnection connection;
    connection.applySettings(benchSettings(kind));
    connection.open();
    // The query page's data set: the statement as typed into the memo, run
    // with a progress report that lets it go on (the page shows a box).
    ClientDataSet dataSet(connection);
    dataSet.setCommandType(CommandType::Query);
    // MySQL takes backticks around a name. On Firebird the double quotes also keep the case of the
    // name, which would otherwise be folded to upper case.
    const QString quoted = kind == ServerKind::MySQL ? u'`' + table + u'`' : u'"' + table + u'"';
    dataSet.setCommandText(u"select * from "_s + quoted);
    dataSet.setReadProgress([](qint64) { return true; });
    return measureRead(dataSet);
}

Figures measureReopen(ServerKind kind, const QString &table, int times) {
    BenchTable bench(kind, table);
    bench.connect();
    bench.open();
    // The baseline is taken with the table already open, so that growth shows what the repeats add
    // and not the cost of the first read.
    const ProcessMemory first = readProcessMemory();
    for (int i = 0; i < times; ++i) {
        bench.dataSet.close();
        bench.open();
    }
    // Taken before the trim, so rss_last_kib and growth_pct still include memory the allocator
    // holds; only rss_trimmed_kib leaves it out.
    const ProcessMemory last = readProcessMemory();
    // What the allocator keeps for later use is no leak: after handing it
    // back, what is left is what the program still holds.
    malloc_trim(0);
    const ProcessMemory trimmed = readProcessMemory();
    // From 100000 KiB to 103000 KiB is a growth of 3.00 percent. The divisor is at least 1 because
    // the reading is 0 where the kernel gives no figure.
    const double growth = 100.0 * static_cast<double>(last.residentKiB - first.residentKiB) /
                          static_cast<double>(std::max<qint64>(1, first.residentKiB));
    return {
        {u"rows"_s, number(bench.dataSet.rowCount())},       {u"reopens"_s, number(times)},
        {u"rss_first_kib"_s, number(first.residentKiB)},     {u"rss_last_kib"_s, number(last.residentKiB)},
        {u"rss_trimmed_kib"_s, number(trimmed.residentKiB)}, {u"hwm_kib"_s, number(last.peakKiB)},
        {u"growth_pct"_s, QString::number(growth, 'f', 2)},
    };
}

Figures measureCsv(ServerKind kind, const QString &table, const QString &path) {
    BenchTable bench(kind, table);
    bench.connect();
    bench.open();
    // Exactly the export command's steps, every column in table order.
    QElapsedTimer timer;
    timer.start();
    SourceWalk walk(bench.dataSet, allColumns(bench.dataSet));
    const QByteArray codeset = LocaleCodeset();
    WholeFileWriter file(path);
    CsvWriter writer(EncodedInto(file, codeset));
    const WalkResult result = walk.run(writer);
    if (result.outcome != WalkOutcome::Completed)
        throw CorvaneError(u"the CSV export failed: "_s + result.reason);
    // Reached only after a completed walk, so a failed export throws before the file is committed.
    // Finishing and committing are both part of the time.
    writer.finish();
    file.commit();
    const double elapsed = millisecondsSince(timer);
    return {
        {u"rows"_s, number(bench.dataSet.rowCount())},
        {u"csv_ms"_s, millisecondsText(elapsed)},
        {u"bytes"_s, number(QFileInfo(path).size())},
        {u"codeset"_s, QString::fromLatin1(codeset)},
    };
}

Figures measureCommit(ServerKind kind, const QString &table, int count) {
    BenchTable bench(kind, table);
    bench.connect();
    bench.open();
    ClientDataSet &dataSet = bench.dataSet;
    const int column = requiredColumn(dataSet, changedColumnName());
    const QList<int> rows = rowsToChange(dataSet.rowCount(), count);
    // Each row is edited and posted before the timer starts, so that commit_ms covers
    // applyUpdates() alone.
    for (const int row : rows) {
        if (!dataSet.moveTo(row))
            throw CorvaneError(u"cannot move to row %1"_s.arg(row));
        dataSet.edit();
        if (!dataSet.setValue(column, incremented(dataSet.value(row, column))))
            throw CorvaneError(u"cannot change row %1"_s.arg(row));
        dataSet.post();
    }
    // Read before the updates are applied, so that it tells how many changes went in, to be held
    // against applied and refused.
    const int pending = dataSet.changeCount();
    QElapsedTimer timer;
    timer.start();
    const ApplyResult result = dataSet.applyUpdates();
    const double elapsed = millisecondsSince(timer);
    // Refusals do not end the run: the figures are still returned, with the count in refused and
    // the first reason as a warning.
    if (result.refused > 0)
        qWarning("%d changes refused, the first: %s", result.refused, qUtf8Printable(result.firstRefusal));
    return {
        {u"rows"_s, number(dataSet.rowCount())},     {u"pending"_s, number(pending)},
        {u"applied"_s, number(result.applied)},      {u"refused"_s, number(result.refused)},
        {u"commit_ms"_s, millisecondsText(elapsed)},
    };
}

Figures writeReferenceUpdates(ServerKind kind, const QString &table, int count, const QString &path) {
    BenchTable bench(kind, table);
    bench.connect();
    bench.open();
    const ClientDataSet &dataSet = bench.dataSet;
    const int column = requiredColumn(dataSet, changedColumnName());
    // The writer the data set's commit uses, on the same field descriptions.
    const StatementWriter writer(QStringList{dataSet.tableName()}, dataSet.fields(),
                                 bench.connection.dialect());
    QString script = transactionStart(kind);
    int statements = 0;
    for (const int row : rowsToChange(dataSet.rowCount(), count)) {
        const QVariantList original = rowValues(dataSet, row);
        QVariantList edited = original;
        // Only this column differs between the two lists; the writer gets the old values along
        // with the new ones.
        edited[column] = incremented(original.at(column));
        const auto update = writer.updateRow(original, edited);
        if (!update)
            throw CorvaneError(u"no column can find row %1"_s.arg(row));
        script += withLiterals(*update, kind) + u";\n"_s;
        ++statements;
    }
    script += u"commit;\n"_s;
    const QByteArray bytes = script.toUtf8();
    QFile file(path);
    // A short write counts as a failure too. The comparison is in UTF-8 bytes, not characters, and
    // an existing script at the path is replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw CorvaneError(u"cannot write "_s + path + u": "_s + file.errorString());
    return {
        {u"statements"_s, number(statements)},
        {u"bytes"_s, number(bytes.size())},
    };
}

Figures measureWorkbook(ServerKind kind, const QString &table, const QString &path) {
    BenchTable bench(kind, table);
    bench.connect();
    bench.open();
    const std::optional<double> elapsed = timeWorkbookExport(bench.dataSet, path);
    // Without a time the line says built=0 and leaves out workbook_ms and bytes, so a reader must
    // check built first. The program still exits with 0.
    if (!elapsed)
        return {{u"rows"_s, number(bench.dataSet.rowCount())}, {u"built"_s, u"0"_s}};
    return {
        {u"rows"_s, number(bench.dataSet.rowCount())},
        {u"built"_s, u"1"_s},
        {u"workbook_ms"_s, millisecondsText(*elapsed)},
        {u"bytes"_s, number(QFileInfo(path).size())},
    };
}

} // namespace corvane::bench
