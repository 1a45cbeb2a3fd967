#pragma once

#include "DriverSettings.h"
#include "FieldInfo.h"
#include "RowStorage.h"
#include "ServerKind.h"

#include <QChar>
#include <QLatin1StringView>
#include <QList>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlField;
class QSqlQuery;

namespace corvane {

// Hears of the rows read so far; false asks the read to stop.
using ReadProgress = std::function<bool(qint64 rows)>;

// How many rows pass between two reports of a read's progress.
inline constexpr qint64 ReadProgressStep = 1024;

// A statement that changes rows, prepared once and run with new values
// through the client library, where the Qt driver would spend a round trip
// more on every run.
class StatementRunner {
public:
    virtual ~StatementRunner() = default;

    struct Outcome {
        QSqlError error; // valid when the statement failed
        qlonglong rowsAffected = 0;
        QVariant lastInsertId;
        QVariantList returned; // the row an INSERT ... RETURNING gave, each value as text
    };
    // Whether run() binds these values itself.
    virtual bool takes(const QVariantList &values) const = 0;
    // Nothing when these values are for the Qt driver to bind (it alone
    // knows how it binds them); the statement then runs through it.
    virtual std::optional<Outcome> run(const QVariantList &values) = 0;
};

// Everything the data layer does differently for MariaDB and for Firebird,
// in one place per server: how a session is set up, how names are quoted,
// what the catalogue says, what the driver's types mean, and the few
// statement pieces that differ. The rest of the data layer talks to this,
// never to "if MySQL".
class ServerDialect {
public:
    virtual ~ServerDialect() = default;
    ServerDialect() = default;
    ServerDialect(const ServerDialect &) = delete;
    ServerDialect &operator=(const ServerDialect &) = delete;

    // --- The session ---
    // The Qt SQL driver that speaks to this kind of server.
    virtual QLatin1StringView qtDriverName() const = 0;
    // Puts the named parameters ("HostName", "Database", "User_Name",
    // "Password") and this server's connect options onto a connection that is
    // not open yet.
    virtual void configure(QSqlDatabase &database, const DriverSettings &settings) const = 0;
    // Tries the server within the connect timeout before the driver connects,
    // where the driver itself would wait for a silent server for good; the
    // reason when it cannot be reached or refuses the login.
    virtual std::optional<QString> tryServer(const DriverSettings &settings) const = 0;
    // What the user is told when the driver could not connect: `text` is the
    // driver's own, kept where it says enough.
    virtual QString openFailureText(const QSqlError &, const DriverSettings &, const QString &text) const {
        return text;
    }
    // Sets up a session just opened; the reason when it cannot be done.
    virtual std::optional<QString> prepareSession(QSqlDatabase &database) const = 0;
    // Whether the server still holds the session, asked without running a
    // statement (a server drops idle sessions, and a restart drops them all).
    virtual bool isSessionAlive(const QSqlDatabase &database) const = 0;
    // The server's number for the session, by which another session can ask
    // after it; nothing when it cannot be told.
    virtual std::optional<qlonglong> sessionNumber(const QSqlDatabase &database) const = 0;
    // Whether the server still holds the session of that number, asked over
    // `database`; nothing when it cannot tell.
    std::optional<bool> holdsSession(const QSqlDatabase &database, qlonglong number) const;
    // Counts the sessions of the number bound to its one marker; a user
    // sees their own sessions there without any privilege.
    virtual QString sessionCountStatement() const = 0;

    // --- Identifiers ---
    virtual QChar identifierQuote() const = 0;
    // One identifier in quotes, a quote inside doubled.
    QString quoteName(const QString &name) const;
    // A table's name, one part or qualified by its database (MySQL), each
    // part quoted.
    QString quoteTableName(const QStringList &parts) const;

    // --- The catalogue ---
    // The statement that lists the user's tables and views, one name a row.
    virtual QString tableListStatement() const = 0;
    // Whether the catalogue lists a table or view of exactly this name.
    virtual bool listsTable(const QSqlDatabase &database, const QString &name) const = 0;
    // The columns of a table in their order; empty when the catalogue cannot
    // be read (the table is then read as it is).
    virtual QList<CatalogueColumn> readCatalogue(const QSqlDatabase &database,
                                                 const QStringList &tableParts) const = 0;
    // Whether column names differ by letter case alone.
    virtual Qt::CaseSensitivity columnNameCase() const = 0;

    // --- Types ---
    // A column as the query's record describes it. Reads with
    // QSql::HighPrecision are assumed: exact numbers arrive as text.
    virtual FieldInfo describeField(const QSqlField &field) const = 0;

    // Whether sessionCutter() gives anything: the client library has no read
    // timeout of its own, so a session waiting on a dead server must be cut.
    virtual bool cutsSessions() const { return false; }
    // Cuts the session from another thread, so that a call waiting on a
    // server that stopped answering returns with an error.
    virtual std::function<void()> sessionCutter(const QSqlDatabase &) const { return {}; }
    // Stops the statement the session is running, from another thread,
    // leaving the session and its transaction as they were; nothing where
    // the server bounds its waits for locked rows itself.
    virtual std::function<void()> statementStopper(const QSqlDatabase &) const { return {}; }

    // What to add to a table's select so it describes its columns without
    // reading a row; empty when the dialect reads tables only through the
    // Qt driver. readTableRows() then reads the rows.
    virtual QString describeOnlySuffix() const { return {}; }
    // Reads every row of a table's select, as written for this reader
    // (TableReader::ClientLibrary), straight through the client library into
    // compact rows that keep the server's bytes, each turned into the value
    // the Qt driver would have given for the select written for the driver
    // (`fields` and `driverTypes` describe that one) and then into the
    // field's form only when it is read. Nothing when a column is of a type
    // it does not read that way; the Qt driver reads the rows then.
    // `progress` hears of the rows read so far now and then; when it
    // answers false the read stops and OperationCancelled is thrown. Where
    // the server would send the rest of the rows first (MariaDB), the
    // session is cut instead, unless a transaction is open: the rest is then
    // read and dropped, so the transaction lives on.
    // Throws CorvaneError when the read fails.
    virtual std::unique_ptr<RowStorage> readTableRows(const QSqlDatabase &, const QString &,
                                                      const QList<FieldInfo> &, const QList<QMetaType> &,
                                                      const ReadProgress &) const {
        return nullptr;
    }
    // Reads the rows of a statement that the Qt driver has run (`query`, not
    // stepped yet) straight from the client library's result, where the
    // driver would lose part of a value (MariaDB's zero dates, digits of the
    // second past the millisecond) or would first make a value of every cell
    // (Firebird, whose rows keep the driver's values, made only when read).
    // A column read in another form than the
    // driver's is changed in `fields`: a date or a date and time is then
    // held as the server's text. Nothing when it does not read the result
    // that way; the Qt driver reads the rows then. Progress and throws as
    // for readTableRows().
    virtual std::unique_ptr<RowStorage> readResultRows(const QSqlQuery &, QList<FieldInfo> &,
                                                       const QList<QMetaType> &, const ReadProgress &) const {
        return nullptr;
    }
    // What a statement run by runStatement() gave.
    struct StatementResult {
        // Valid when the statement or the read of its rows failed, as the Qt
        // driver would have reported it.
        QSqlError error;
        // The result's columns, described as the Qt driver's record and
        // describeField() would, names exact, and read as readResultRows()
        // would read them; nothing for a statement without rows.
        QList<FieldInfo> fields;
        std::unique_ptr<RowStorage> rows; // null for a statement without rows
    };
    // Runs a statement once straight through the client library and reads
    // its rows as they arrive, where the Qt driver would first hold the whole
    // result. Nothing when the dialect does not run statements that way (the
    // statement has not been sent then); the Qt driver runs it. The session
    // is ready for the next statement afterwards, also after a failure.
    // Progress and a read that is stopped as for readTableRows().
    virtual std::optional<StatementResult> runStatement(const QSqlDatabase &, const QString &,
                                                        const ReadProgress &) const {
        return std::nullopt;
    }
    // Applies each catalogue column's facts to the field of that name.
    void applyCatalogue(QList<FieldInfo> &fields, const QList<CatalogueColumn> &columns) const;
    // The result columns' names exactly as the server has them, where the Qt
    // driver's own decoding loses characters; nothing where it can be trusted
    // or the statement cannot be described.
    virtual std::optional<QStringList> columnLabels(const QSqlDatabase &database,
                                                    const QString &statement) const = 0;

    // --- Statements ---
    // A select-list item that reads the column as text under its own name.
    virtual QString readAsText(const QString &quotedColumn) const = 0;
    // The same item in the select readTableRows() runs: where that reader
    // writes the server's text of the column itself, the column as it is.
    virtual QString readAsTextNatively(const QString &quotedColumn) const { return readAsText(quotedColumn); }
    // A select-list item that reads the column's bytes exactly, under its own name.
    virtual QString readAsBytes(const QString &quotedColumn) const = 0;
    // A select-list item that reads the column as an unsigned number.
    virtual QString readAsUnsigned(const QString &quotedColumn) const = 0;
    // A select-list item that reads a floating column as the whole double the
    // server holds, under its own name.
    virtual QString readAsDouble(const QString &quotedColumn) const = 0;
    // The left side of a where-all term that compares the column by its text.
    virtual QString comparedAsText(const QString &quotedColumn) const = 0;
    // A where-all term that holds only when the column's text is exactly the
    // value's, letter case and trailing blanks counting, which the collation's
    // own comparison may ignore; empty where that comparison is exact already.
    // It stands beside the plain comparison, which finds the row by its index.
    virtual QString exactTextComparison(const FieldInfo &field, const QString &quotedColumn,
                                        const QString &marker) const = 0;
    // The placeholder of a value of the field.
    virtual QString valueMarker(const FieldInfo &field) const = 0;
    // What follows an INSERT so that its result holds the new row's key
    // columns as the server stored them (a trigger may change them);
    // empty where the key is asked for apart (lastInsertId()).
    virtual QString returningClause(const QStringList &quotedColumns) const = 0;
    // Whether the server of the session takes returningClause(). Where the
    // dialect has a statementRunner(), only it reads what comes back.
    virtual bool returnsInsertedRows(const QSqlDatabase &database) const = 0;
    // An INSERT of a row of nothing but defaults.
    virtual QString insertDefaultsStatement(const QString &quotedTable) const = 0;

    // A runner of the statement (an INSERT, UPDATE or DELETE with "?" for
    // each value); nothing where the Qt driver does as well, or when the
    // statement cannot be prepared (the Qt driver then says why).
    virtual std::unique_ptr<StatementRunner> statementRunner(const QSqlDatabase &, const QString &) const {
        return nullptr;
    }

    // --- Errors ---
    // Whether the server rolled back the whole transaction with this error,
    // not only the statement.
    virtual bool rolledBackTransaction(const QSqlError &error) const = 0;
    // Whether the statement failed because another session holds a lock on
    // the row it would write, and gave up waiting for it.
    virtual bool isLockConflict(const QSqlError &error) const = 0;
    // Whether the statement failed because another session changed the row
    // and committed after this transaction began.
    virtual bool isConcurrentChange(const QSqlError &error) const = 0;
    // Whether the transaction the session started is still open after a
    // statement failed: false when the session is gone or the server ended it.
    virtual bool transactionLivesOn(const QSqlDatabase &database) const = 0;
};

// The dialect of a server kind.
const ServerDialect &dialectFor(ServerKind kind);

// Whether a table's rows may be read through the client library
// (readTableRows()), and a Firebird statement's (readResultRows()); on
// unless turned off. Off, every table and every Firebird statement is read
// through the Qt driver, as a test reads one to compare both ways.
bool clientLibraryTableReads();
void setClientLibraryTableReads(bool on);

// The kind a driver name of the settings selects ("MySQL", "Interbase"; letter
// case ignored); nothing for another name.
std::optional<ServerKind> kindOfDriverName(const QString &driverName);

} // namespace corvane
