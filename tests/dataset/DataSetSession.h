#pragma once

#include "ClientDataSet.h"
#include "ScratchDatabase.h"
#include "SqlConnection.h"
#include "TestServers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvane::test {

// Rows as lines of comma-separated cells, so a comparison shows them whole:
// NULL is "∅", bytes that are printable UTF-8 read as text (Firebird hands
// over text BLOBs as bytes), other bytes as 0x and hexadecimal.
QStringList rendered(const QList<QVariantList> &rows);

// The data set's field names, joined by commas.
QString fieldNames(const ClientDataSet &dataSet);

// One test's world: a scratch database, the connection to it (the main
// window's FDB) and a data set on that connection.
class Session final {
public:
    explicit Session(const ServerEnvironment &environment);

    // Creates the database, runs the statements (written for both kinds, see
    // sql()) and points the connection at the database. Returns an error
    // text, empty on success.
    QString setUp(const QStringList &statements);

    // Opens the data set on a table or a query; an error text when that fails.
    QString open(const QString &commandText, CommandType type = CommandType::Table);

    // The server's rows, read over the administrator's own connection.
    QStringList serverRows(const QString &query);

    // The data set's rows in the named columns, as a person sees them.
    QStringList shownRows(const QStringList &columns) const;

    // Moves to the row and sets the named column there.
    bool set(int row, const QString &column, const QVariant &value);

    // A statement written once for both kinds: [name] is a quoted identifier,
    // {word} a column type, cast target or literal written the kind's way.
    QString sql(const QString &text) const;

    ServerEnvironment env;
    ScratchDatabase scratch;
    SqlConnection connection;
    ClientDataSet dataSet{connection};
};

} // namespace corvane::test
