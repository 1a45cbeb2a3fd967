#pragma once

// The commit of a data set's pending changes, and the search for what a
// commit whose answer was lost wrote; internal to the data layer.

#include "ClientDataSet.h"
#include "FieldInfo.h"
#include "RowCache.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QSqlDatabase;

namespace corvane {

class SqlConnection;
class StatementWriter;

// How many rows like a change's row a table without a key holds: those like
// the row as written, and those like the row as read. Nothing where it could
// not be counted or the change has no such row.
struct RowsLike {
    std::optional<qlonglong> written;
    std::optional<qlonglong> read;
    bool operator==(const RowsLike &) const = default;
};

// What sending the pending changes came to.
struct SendReport {
    ApplyResult result;
    QList<AcceptedChange> accepted;
    bool committed = false;
    // The COMMIT was sent and the connection was lost before its answer.
    std::optional<QString> lostCommit;
    // The server's number for the session the changes were sent on.
    std::optional<qlonglong> sessionNumber;
    // In a table without a key, for each accepted change: the rows like it
    // inside the transaction just before the COMMIT, what the server holds
    // after it if it committed.
    std::vector<RowsLike> rowsBeforeCommit;
    std::optional<QString> broken; // why the transaction broke; nothing was written
    bool cancelled = false;        // the user stopped it; nothing was written
    // Why a rollback was not confirmed: the session is then in no known
    // state and must be given up (the server drops what it held).
    std::optional<QString> rollbackFailure;
};

// Sends every change in one transaction (where the driver has them) and
// commits it. The caller reconciles the cache only after a commit.
// Throws CorvaneError when the transaction cannot be started, or cannot be
// committed on a session the server still holds.
SendReport sendChanges(const SqlConnection &connection, const QStringList &table,
                       const QString &selectStatement, const QList<FieldInfo> &fields,
                       const QList<PendingChange> &changes, int maxErrors,
                       const std::function<void()> &beforeCommit,
                       const std::function<bool(qint64)> &progress);

// Whether the server holds what a change of a lost commit wrote: the row by
// its key, or by the where-all rule on the values as written (and not on
// those before). `selectStatement` is the one the table was read with.
std::optional<AcceptedChange> findOnServer(const QSqlDatabase &database, const StatementWriter &writer,
                                           const QString &selectStatement, const QList<FieldInfo> &fields,
                                           const PendingChange &change, const AcceptedChange &sent);

// What of a commit whose answer was lost the server holds: the changes of
// `sent` (those the server took before the COMMIT) found there. A commit
// takes all of its changes or none, so in a table with a key one change
// surely missing means none was written, and one surely there that all
// were; a change is sure when no other change of the commit wrote or freed
// a key its finding goes by. In a table without a key the commit happened
// when the rows like each change are those counted just before the COMMIT
// (`rowsBeforeCommit`, one per change of `sent`), and did not when they are
// not. Without either, each change goes by its own finding.
QList<AcceptedChange> settleOnServer(const QSqlDatabase &database, const StatementWriter &writer,
                                     const QString &selectStatement, const QList<FieldInfo> &fields,
                                     const QList<PendingChange> &changes, const QList<AcceptedChange> &sent,
                                     const std::vector<RowsLike> &rowsBeforeCommit);

} // namespace corvane
