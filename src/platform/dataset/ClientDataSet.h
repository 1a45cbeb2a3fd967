#pragma once

#include "FieldInfo.h"
#include "RowCache.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class ServerDialect;
class SqlConnection;
struct SendReport;

// What the command text names.
enum class CommandType {
    Table, // a table name; the data set can be edited and written back
    Query, // a statement, sent as typed (parameter markers aside); read-only
};

// The outcome of writing the pending changes.
struct ApplyResult {
    int applied = 0;      // changes the server took
    int refused = 0;      // changes still pending
    QString firstRefusal; // why the first refused change was refused
    // The commit's answer was lost with the connection: what was found on the
    // server afterwards, for the user (applied changes are no longer
    // pending; the others are, and may be sent again).
    std::optional<QString> settledAfterLostCommit;
};

// A data set that reads every row of a table or a statement into client
// memory at open, holds the user's edits as pending changes and writes them
// back on request. It uses the connection it is given (opening it when it is
// closed) and leaves it open, except after a commit that failed or was lost
// (see applyUpdates()): it closes it then, and the next use reconnects.
//
// The signals tell a view of every change of the rows, in item-model order.
class ClientDataSet final : public QObject {
    Q_OBJECT

public:
    explicit ClientDataSet(SqlConnection &connection, QObject *parent = nullptr);
    ~ClientDataSet() override;

    CommandType commandType() const { return m_commandType; }
    void setCommandType(CommandType type) { m_commandType = type; }
    // The table name or statement, stored without leading and trailing blanks.
    const QString &commandText() const { return m_commandText; }
    void setCommandText(const QString &text);

    // Reads every row (BLOBs whole) and leaves the data set in browse state on
    // the first row. Any failure throws CorvaneError with the driver's text
    // and leaves the data set closed. In query mode a statement that yields
    // no rows is still executed and then fails the open.
    void open();
    // Opens the data set on rows the caller has, as open() would on rows read
    // from the server: the command type decides whether it can be edited.
    // Nothing is read; writing back still needs the connection.
    void loadRows(QList<FieldInfo> fields, const QList<QVariantList> &rows);
    // Drops rows and pending changes without writing anything.
    void close();
    bool isOpen() const { return m_cache.isActive(); }
    // Throws CorvaneError with the data layer's text unless the data set is open.
    void requireOpen() const { m_cache.checkActive(); }
    bool isReadOnly() const { return m_cache.isReadOnly(); }
    // The table the open data set was read from (empty in query mode).
    const QString &tableName() const { return m_tableName; }

    const QList<FieldInfo> &fields() const { return m_cache.fields(); }
    // The column of a field name (letter case ignored); -1 when there is none.
    int fieldIndex(const QString &name) const;
    int rowCount() const { return m_cache.rowCount(); }
    int columnCount() const { return m_cache.columnCount(); }

    // The value shown in a cell: NULL is a null QVariant, never an empty text.
    QVariant value(int row, int column) const { return m_cache.value(row, column); }
    // The row's cells as stored; false when only value() can give them.
    bool storedCells(int row, std::span<StoredCell> cells) const { return m_cache.storedCells(row, cells); }
    QVariant originalValue(int row, int column) const { return m_cache.originalValue(row, column); }
    RowStatus rowStatus(int row) const { return m_cache.rowStatus(row); }
    bool isCellChanged(int row, int column) const { return m_cache.isCellChanged(row, column); }

    // The current row; -1 when there are no rows.
    int currentRow() const { return m_cache.currentRow(); }
    DataSetState state() const { return m_cache.state(); }
    // Typing in the current row not yet posted; false for an untouched new row.
    bool isModified() const { return m_cache.isModified(); }

    // Editing the current row (see RowCache). edit(), insert(), append() and
    // deleteCurrent() throw CorvaneError on a read-only data set.
    void edit() { m_cache.edit(); }
    void insert() { m_cache.insert(); }
    void append() { m_cache.append(); }
    bool setValue(int column, const QVariant &value) { return m_cache.setValue(column, value); }
    void post() { m_cache.post(); }
    void cancel() { m_cache.cancel(); }
    void deleteCurrent() { m_cache.deleteCurrent(); }
    // Moving posts the current row first.
    bool first() { return m_cache.first(); }
    bool next() { return m_cache.next(); }
    bool moveTo(int row) { return m_cache.moveTo(row); }

    int changeCount() const { return m_cache.changeCount(); }

    // Posts the current row, then sends every pending change in one
    // transaction (where the driver has them), one statement per change with
    // bound values. A change that fails, finds no row or would touch more than
    // one row is refused: it is undone on the server and stays pending; the
    // others are written and the transaction is committed. With maxErrors of 0
    // or more, more refusals than that roll everything back.
    // Throws CorvaneError with the driver's text, with every change still
    // pending and nothing of them left on the server, when the transaction
    // cannot be started or committed, or breaks on the way: the server rolls
    // it back (a deadlock, a lost connection) or a savepoint statement fails.
    // The connection is then closed; the next use reconnects.
    // A commit whose answer was lost with the connection has an unknown
    // outcome: the data set connects again, asks the server what it holds
    // for each change and keeps pending only what was not written, so no
    // change is ever sent twice. When the server cannot be asked, it throws
    // and writes nothing more until the table is opened again.
    ApplyResult applyUpdates(int maxErrors = -1);
    // Hears of the rows open() has read so far, now and then; when it answers
    // false, open() stops, leaves the data set closed and throws
    // OperationCancelled (a MariaDB session is cut on the way, unless a
    // transaction begun on it is open; the next use connects again).
    void setReadProgress(std::function<bool(qint64 rows)> progress) { m_readProgress = std::move(progress); }
    // Hears, before each change a commit sends, how many it has sent; when
    // it answers false, the commit rolls back what it sent, keeps every
    // change pending and throws OperationCancelled. It is not heard while
    // one statement runs (a lock wait included).
    void setCommitProgress(std::function<bool(qint64 changes)> progress) {
        m_commitProgress = std::move(progress);
    }
    // Called right before a commit's COMMIT is sent (tests cut the connection there).
    void setBeforeCommit(std::function<void()> hook) { m_beforeCommit = std::move(hook); }
    // Drops the current row's typing and every pending change; nothing is sent.
    void cancelUpdates() { m_cache.cancelChanges(); }

signals:
    void aboutToReset();
    void resetDone();
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted();
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    void rowsChanged(int first, int last);
    void currentChanged(int row, corvane::DataSetState state);

private:
    class Relay;

    // open() without its bound on waiting.
    void readAll();

    // After a commit whose answer was lost: see applyUpdates().
    void settleLostCommit(const QList<PendingChange> &changes, SendReport &report);
    // Waits, within the write timeout, for the server to let go of the
    // session of that number; false when it still holds it.
    bool sessionEnds(qlonglong number);
    // The open table's name parts: see the source.
    QStringList resolveTableName(const ServerDialect &dialect, const QSqlDatabase &database) const;

    SqlConnection &m_connection;
    std::unique_ptr<Relay> m_relay;
    RowCache m_cache;
    CommandType m_commandType = CommandType::Table;
    QString m_commandText;
    QString m_tableName;
    QString m_givenText;      // the command text as given, blanks and all
    QStringList m_tableParts; // the open table's name as one part, or qualified
    QString m_tableSelect;    // the statement the table was read with, to read changed rows back
    std::function<void()> m_beforeCommit;
    std::function<bool(qint64)> m_readProgress;
    std::function<bool(qint64)> m_commitProgress;
    bool m_outcomeUnknown = false; // a lost commit could not be settled: write nothing more
};

} // namespace corvane
