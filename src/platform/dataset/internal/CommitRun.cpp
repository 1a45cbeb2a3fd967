#include "CommitRun.h"

#include "BoundQuery.h"
#include "CorvaneError.h"
#include "ServerText.h"
#include "SqlConnection.h"
#include "StatementWriter.h"
#include "ValueConversion.h"
#include "WaitWatch.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

const QString SavepointName = u"corvane_change"_s;

QString rowNotFoundText() {
    return u"対象の行が見つかりません。読み込んだ後に他のユーザーが変更または削除した可能性があります"_s;
}

QString lockConflictText() {
    return u"他のセッションがこの行をロックしているため、この行には何も書き込みませんでした"_s;
}

QString rowsAmbiguousText(qlonglong rows) {
    return u"対象の行を特定できません（%1 行が該当します）"_s.arg(rows);
}

QString noUsableColumnText() {
    return u"行を特定できる列がありません"_s;
}

QString unknownValuesText() {
    return u"この行にはサーバーが値を決めた列があり、その値が分からないため行を特定できません。"
           u"テーブルを開き直してから変更してください"_s;
}

// A key's values as one text, only to find candidates quickly: values that
// differ can still give the same text, so sameValue() has the last word.
QString keyText(const QVariantList &keyValues) {
    QString text;
    for (const QVariant &value : keyValues)
        text += value.toString() + u'\x1f';
    return text;
}

QString withoutTrailingBlanks(QString text) {
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

bool anyOf(const std::vector<bool> &flags) {
    return std::find(flags.cbegin(), flags.cend(), true) != flags.cend();
}

// What became of one change.
enum class ChangeOutcome {
    Accepted, // the server took it
    Refused,  // it stays pending; the other changes go on
    Broken,   // the transaction is gone or cannot be trusted: stop, nothing counts as written
};

// A changed row to read back by its key once every change is sent.
struct ReadBackRequest {
    QVariantList keyValues; // in keyColumns() order
    // What stays unknown when the row cannot be read: see AcceptedChange.
    std::vector<bool> unknown;
};

struct SendOutcome {
    ChangeOutcome outcome = ChangeOutcome::Accepted;
    QString text; // why the change was refused or the transaction broke
    // What is known of an accepted change's row: see AcceptedChange.
    std::vector<bool> unknown;
    std::optional<ReadBackRequest> readBack;
    std::optional<QVariantList> serverRow; // read back already, by its values
};

// A row of a table's select, each value in its field's form.
QVariantList readRow(const QSqlQuery &query, const QList<FieldInfo> &fields) {
    QVariantList values;
    values.reserve(fields.size());
    for (qsizetype column = 0; column < fields.size(); ++column)
        values.append(readValue(fields.at(column), query.value(int(column))));
    return values;
}

// Sends one change inside the commit's transaction. On a table whose
// where-all rule cannot match two rows, a statement either touches its one
// row or none, and one that fails is undone by the server on its own, so
// each change is one statement. Elsewhere each change runs inside a
// savepoint, so a refused one is undone on its own; when a savepoint
// statement fails, the transaction is no longer what the earlier changes were
// written into, and the whole commit must stop.
class ChangeSender final {
public:
    ChangeSender(QSqlDatabase database, const ServerDialect &dialect, const StatementWriter &writer,
                 const QList<FieldInfo> &fields, QString selectStatement, bool inTransaction,
                 const WaitWatch &lockWait)
        : m_database(std::move(database))
        , m_dialect(dialect)
        , m_writer(writer)
        , m_fields(fields)
        , m_selectStatement(std::move(selectStatement))
        , m_inTransaction(inTransaction)
        , m_oneRowAtMost(writer.findsOneRowAtMost())
        , m_returnsKeys(dialect.returnsInsertedRows(m_database))
        , m_lockWait(lockWait) {}

    // `writtenLikeIt`: rows this commit has written that the change's row as
    // read would find too (see RowsWritten).
    SendOutcome send(const PendingChange &change, qlonglong writtenLikeIt = 0) {
        if (change.kind == ChangeKind::Modified &&
            m_writer.changedColumns(change.original, change.edited).isEmpty())
            return {ChangeOutcome::Accepted, {}, change.unknown, {}, {}}; // nothing the server would store
        if (!m_inTransaction) {
            const Attempt attempt = tryChange(change, Counting::First, writtenLikeIt);
            return attempt.refusal ? refused(attempt) : accepted(attempt);
        }
        if (m_oneRowAtMost)
            return sendAlone(change);
        if (const auto failure = plain(u"savepoint "_s + SavepointName))
            return broken(*failure);
        const Attempt attempt = tryChange(change, Counting::First, writtenLikeIt);
        if (attempt.transactionRolledBack)
            return broken(*attempt.refusal);
        if (attempt.refusal) {
            // The server's own error says more than the savepoint that went with it.
            if (const auto failure = plain(u"rollback to savepoint "_s + SavepointName))
                return broken(attempt.serverError ? *attempt.refusal : *failure);
        }
        if (const auto failure = plain(u"release savepoint "_s + SavepointName))
            return broken(*failure);
        return attempt.refusal ? refused(attempt) : accepted(attempt);
    }

    // Whether a change that runs past the lock wait can only be waiting for
    // a lock: it finds its row by a key, or inserts one. A change on a table
    // without a key reads the whole table, which may take as long.
    bool canBoundWait(const PendingChange &change) const {
        return m_oneRowAtMost || change.kind == ChangeKind::Inserted;
    }

    // Reads the rows of accepted changes back by their keys, many in one
    // statement, so the data set holds what the server holds; a row that the
    // batch does not bring (its key reads back in another form) is read on
    // its own, and one that cannot be read keeps its columns marked unknown.
    void readBack(const std::vector<std::pair<qsizetype, ReadBackRequest>> &requests,
                  QList<AcceptedChange> &accepted) {
        constexpr size_t RowsPerRead = 100;
        for (size_t first = 0; first < requests.size(); first += RowsPerRead) {
            const size_t end = std::min(requests.size(), first + RowsPerRead);
            QList<QVariantList> keyValues;
            for (size_t i = first; i < end; ++i)
                keyValues.append(requests[i].second.keyValues);
            QHash<QString, QVariantList> found; // by keyText()
            if (QSqlQuery *query = runPrepared(m_writer.selectByKeys(m_selectStatement, keyValues))) {
                while (query->next()) {
                    QVariantList row = readRow(*query, m_fields);
                    const QString key = keyText(m_writer.keyValues(row));
                    found.insert(key, std::move(row));
                }
                query->finish();
            }
            for (size_t i = first; i < end; ++i) {
                const auto &[index, request] = requests[i];
                AcceptedChange &change = accepted[index];
                const auto row = found.constFind(keyText(request.keyValues));
                if (row != found.cend() && sameKey(*row, request.keyValues))
                    change.serverRow = *row;
                else
                    change.serverRow = readOne(request.keyValues);
                if (!change.serverRow && anyOf(request.unknown))
                    change.unknown = request.unknown;
            }
        }
    }

private:
    enum class Counting { First, Not };

    struct Attempt {
        std::optional<QString> refusal;     // nothing when the server took the change
        bool serverError = false;           // the refusal is the server's error text
        bool transactionRolledBack = false; // and that error ended the transaction
        bool touchedSeveral = false;        // the statement ran on more than one row
        bool rowsUnknown = false;           // the driver did not say how many rows it touched
        std::vector<bool> unknown;
        std::optional<ReadBackRequest> readBack;
        std::optional<QVariantList> serverRow;
    };

    static Attempt refusedWith(QString text) {
        Attempt attempt;
        attempt.refusal = std::move(text);
        return attempt;
    }

    static SendOutcome broken(const QString &text) { return {ChangeOutcome::Broken, text, {}, {}, {}}; }
    static SendOutcome refused(const Attempt &attempt) {
        return {ChangeOutcome::Refused, *attempt.refusal, {}, {}, {}};
    }
    static SendOutcome accepted(const Attempt &attempt) {
        return {ChangeOutcome::Accepted, {}, attempt.unknown, attempt.readBack, attempt.serverRow};
    }

    // One statement and nothing around it (see the class). A failed
    // statement is checked for having taken the transaction with it.
    SendOutcome sendAlone(const PendingChange &change) {
        const Attempt attempt = tryChange(change, Counting::Not);
        // Without a count before it, only the statement can tell that it found its row.
        if (attempt.rowsUnknown)
            return broken(
                u"サーバーが変更した行の数を返さなかったため、書き込まれたかどうかを確かめられませんでした"_s);
        if (!attempt.refusal)
            return accepted(attempt);
        if (attempt.transactionRolledBack || attempt.touchedSeveral ||
            (attempt.serverError && !m_dialect.transactionLivesOn(m_database)))
            return broken(*attempt.refusal);
        return refused(attempt);
    }

    Attempt tryChange(const PendingChange &change, Counting counting, qlonglong writtenLikeIt = 0) {
        if (change.kind == ChangeKind::Inserted)
            return insert(change);
        // A column whose value the server decided would make the where-all
        // rule match on a guess, and so perhaps on another row.
        for (size_t i = 0; i < change.unknown.size(); ++i) {
            if (change.unknown[i] && m_fields.at(static_cast<qsizetype>(i)).inWhere)
                return refusedWith(unknownValuesText());
        }
        if (!m_writer.canFindRows())
            return refusedWith(noUsableColumnText());
        // Counting first keeps a statement from touching two rows even on a
        // table without transactions; the savepoint covers a row that appears
        // between the count and the statement.
        if (counting == Counting::First) {
            qlonglong matches = 0;
            QSqlQuery *query = runPrepared(*m_writer.countRows(change.original, {}, change.asTyped));
            if (!query || !query->next())
                return serverFailure(query ? query->lastError() : m_prepareError, rowNotFoundText());
            matches = query->value(0).toLongLong();
            query->finish();
            // Rows just like it that this commit wrote are not the row read:
            // when they are all the count finds, that row is gone.
            if (matches <= writtenLikeIt)
                return refusedWith(rowNotFoundText());
            if (matches > 1)
                return refusedWith(rowsAmbiguousText(matches));
        }
        if (change.kind == ChangeKind::Deleted)
            return execute(*m_writer.deleteRow(change.original, change.asTyped));
        Attempt attempt = execute(*m_writer.updateRow(change.original, change.edited, change.asTyped));
        if (!attempt.refusal)
            learnRow(attempt, change.edited, updatedUnknown(change));
        return attempt;
    }

    Attempt insert(const PendingChange &change) {
        // The key as the server stored it: a trigger may have changed the one
        // sent, and reading back by that would bring another row.
        BoundStatement statement = m_writer.insertRow(change.edited, change.assigned, m_returnsKeys);
        if (statement.returnsKey) {
            const StatementRunner *runner = nativeRunner(statement.text);
            if (runner && !runner->takes(statement.values))
                statement = m_writer.insertRow(change.edited, change.assigned, false);
        }
        QVariantList returned;
        Attempt attempt = execute(statement, &returned);
        if (attempt.refusal)
            return attempt;
        std::vector<bool> unsent(static_cast<size_t>(m_fields.size()), false);
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            const bool set = static_cast<size_t>(i) < change.assigned.size() && change.assigned[size_t(i)];
            unsent[size_t(i)] = !m_fields.at(i).isSettable() || (change.edited.at(i).isNull() && !set);
        }
        // The key as the server made it: returned by the INSERT or asked for
        // apart (an auto-increment key). A key as sent may have been changed
        // by a trigger and name another row, so the row is not known then.
        QVariantList edited = change.edited;
        const QList<int> keys = m_writer.keyColumns();
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const int column = keys.at(k);
            if (statement.returnsKey && k < returned.size()) {
                // In the form the data set holds, so the read-back knows its row.
                const auto held = toFieldValue(m_fields.at(column), returned.at(k));
                edited[column] = held ? *held : returned.at(k);
            } else if (unsent[size_t(column)] && m_fields.at(column).isAutoIncrement) {
                edited[column] = m_lastInsertId;
            } else {
                edited[column] = QVariant();
                unsent[size_t(column)] = true;
            }
        }
        learnRow(attempt, edited, unsent);
        return attempt;
    }

    // Asks for the changed row to be read back by its key (see readBack()).
    // A table without a key reads it back at once by its values, when they
    // find no other row; otherwise the columns the server decided are marked
    // unknown.
    void learnRow(Attempt &attempt, const QVariantList &row, std::vector<bool> unknown) {
        QVariantList keyValues = m_writer.keyValues(row);
        const bool keyKnown =
            !keyValues.isEmpty() &&
            std::none_of(keyValues.cbegin(), keyValues.cend(), [](const QVariant &v) { return v.isNull(); });
        if (keyKnown) {
            attempt.readBack = ReadBackRequest{std::move(keyValues), std::move(unknown)};
            return;
        }
        if (m_writer.keyColumns().isEmpty())
            attempt.serverRow = readOnlyMatch(row, unknown);
        if (!attempt.serverRow)
            attempt.unknown = anyOf(unknown) ? std::move(unknown) : std::vector<bool>();
    }

    // The row just written, as the server stores it ('ab ' in a CHAR as ab,
    // 'red' as Red): the one row its values as typed find, if only one does.
    std::optional<QVariantList> readOnlyMatch(const QVariantList &row, const std::vector<bool> &unknown) {
        const auto select = m_writer.selectByValues(m_selectStatement, row, unknown);
        QSqlQuery *query = select ? runPrepared(*select) : nullptr;
        if (!query)
            return std::nullopt;
        std::optional<QVariantList> found;
        if (query->next()) {
            found = readRow(*query, m_fields);
            if (query->next())
                found.reset();
        }
        query->finish();
        return found;
    }

    std::optional<QVariantList> readOne(const QVariantList &keyValues) {
        QSqlQuery *query = runPrepared(m_writer.selectByKey(m_selectStatement, keyValues));
        if (!query)
            return std::nullopt;
        std::optional<QVariantList> row;
        if (query->next())
            row = readRow(*query, m_fields);
        query->finish();
        return row;
    }

    bool sameKey(const QVariantList &row, const QVariantList &keyValues) const {
        const QList<int> keys = m_writer.keyColumns();
        for (qsizetype k = 0; k < keys.size(); ++k) {
            if (!sameValue(row.at(keys.at(k)), keyValues.at(k)))
                return false;
        }
        return true;
    }

    // After an UPDATE: what stays unknown, less what was just written, and
    // what the server sets on every UPDATE.
    std::vector<bool> updatedUnknown(const PendingChange &change) const {
        std::vector<bool> unknown = change.unknown;
        unknown.resize(static_cast<size_t>(m_fields.size()), false);
        for (const int column : m_writer.changedColumns(change.original, change.edited))
            unknown[size_t(column)] = false;
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).changesOnUpdate)
                unknown[size_t(i)] = true;
        }
        return unknown;
    }

    // Runs the statement; it counts only when it touched exactly one row.
    // An INSERT that returns its key hands the key's values to `returned`.
    Attempt execute(const BoundStatement &statement, QVariantList *returned = nullptr) {
        if (StatementRunner *runner = nativeRunner(statement.text)) {
            if (const auto ran = runner->run(statement.values)) {
                if (ran->error.isValid())
                    return serverFailure(ran->error, u"サーバーが文を受け付けませんでした"_s);
                m_lastInsertId = ran->lastInsertId;
                if (statement.returnsKey && returned && !ran->returned.isEmpty()) {
                    *returned = ran->returned;
                    return {};
                }
                return touched(ran->rowsAffected);
            }
        }
        QSqlQuery *query = runPrepared(statement);
        if (!query)
            return serverFailure(m_prepareError, u"サーバーが文を受け付けませんでした"_s);
        if (!query->isActive())
            return serverFailure(query->lastError(), u"サーバーが文を受け付けませんでした"_s);
        if (statement.returnsKey && returned && query->next()) {
            for (int i = 0; i < query->record().count(); ++i)
                returned->append(query->value(i));
            query->finish();
            return {};
        }
        m_lastInsertId = query->lastInsertId();
        const int rows = query->numRowsAffected();
        query->finish();
        return touched(rows);
    }

    // A statement counts only when it touched exactly one row.
    static Attempt touched(qlonglong rows) {
        if (rows < 0) {
            Attempt attempt;
            attempt.rowsUnknown = true;
            return attempt;
        }
        if (rows == 0)
            return refusedWith(rowNotFoundText());
        if (rows > 1) {
            Attempt attempt = refusedWith(rowsAmbiguousText(rows));
            attempt.touchedSeveral = true;
            return attempt;
        }
        return {};
    }

    // The dialect's own runner of the statement, prepared once per commit;
    // null where the Qt driver runs it.
    StatementRunner *nativeRunner(const QString &text) {
        auto place = m_runners.find(text);
        if (place == m_runners.end())
            place = m_runners.emplace(text, m_dialect.statementRunner(m_database, text)).first;
        return place->second.get();
    }

    Attempt serverFailure(const QSqlError &error, const QString &fallback) const {
        // Other ways a transaction can end on the server (a lock wait timeout
        // under innodb_rollback_on_timeout, a lost connection) show when the
        // savepoint cannot be rolled back to.
        // Said the same way for every server: the driver's texts differ and
        // do not tell the user that nothing was written.
        const bool locked = m_dialect.isLockConflict(error) || (error.isValid() && m_lockWait.expired());
        Attempt attempt =
            refusedWith(locked                                ? lockConflictText()
                        : m_dialect.isConcurrentChange(error) ? rowNotFoundText()
                                                              : serverErrorText(error, fallback));
        attempt.serverError = error.isValid();
        attempt.transactionRolledBack = m_dialect.rolledBackTransaction(error);
        return attempt;
    }

    // Runs a statement through the one prepared query of its text in this
    // commit: the where-all statements of a commit share a few texts, and
    // preparing (and closing) a statement costs round trips of its own. Null
    // when the statement cannot be prepared (m_prepareError says why); a
    // query that is not active when it failed to run.
    QSqlQuery *runPrepared(const BoundStatement &statement) {
        auto place = m_prepared.find(statement.text);
        if (place == m_prepared.end()) {
            // A text the server refused once (a read-back of many wide keys
            // can pass Firebird's limit on a statement's values) is not tried again.
            if (const auto refused = m_unpreparable.constFind(statement.text);
                refused != m_unpreparable.cend()) {
                m_prepareError = *refused;
                return nullptr;
            }
            QSqlQuery query(m_database);
            query.setForwardOnly(true);
            query.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (!query.prepare(statement.text)) {
                m_prepareError = query.lastError();
                m_unpreparable.insert(statement.text, m_prepareError);
                return nullptr;
            }
            place = m_prepared.emplace(statement.text, std::move(query)).first;
        }
        QSqlQuery &query = place->second;
        execPrepared(query, statement.values);
        return &query;
    }

    // Runs a statement without values; the driver's text when it fails.
    std::optional<QString> plain(const QString &statement) {
        QSqlQuery query(m_database);
        if (query.exec(statement))
            return std::nullopt;
        return serverErrorText(query.lastError(), statement + u" を実行できませんでした"_s);
    }

    QSqlDatabase m_database;
    const ServerDialect &m_dialect;
    const StatementWriter &m_writer;
    const QList<FieldInfo> &m_fields;
    const QString m_selectStatement;
    bool m_inTransaction;
    bool m_oneRowAtMost;
    bool m_returnsKeys; // an INSERT can return the key it stored
    const WaitWatch &m_lockWait;
    QVariant m_lastInsertId; // of the last statement run
    std::map<QString, QSqlQuery> m_prepared;
    std::map<QString, std::unique_ptr<StatementRunner>> m_runners;
    QHash<QString, QSqlError> m_unpreparable;
    QSqlError m_prepareError;
};

// The server's error, where it failed the count, goes to `failure`.
std::optional<qlonglong> countOn(const QSqlDatabase &database, const std::optional<BoundStatement> &statement,
                                 QSqlError *failure = nullptr) {
    if (!statement)
        return std::nullopt;
    return countOf(database, statement->text, statement->values, failure);
}

// See RowsLike. The row as written is found by its values as read back,
// exactly, or else as typed by the server's own comparison. Nothing more is
// counted after a count the server failed.
RowsLike rowsLike(const QSqlDatabase &database, const StatementWriter &writer, const PendingChange &change,
                  const AcceptedChange &accepted, QSqlError *failure = nullptr) {
    RowsLike rows;
    if (change.kind != ChangeKind::Deleted) {
        rows.written = countOn(database,
                               accepted.serverRow
                                   ? writer.countRows(*accepted.serverRow)
                                   : writer.countRows(change.edited, accepted.unknown, writer.allColumns()),
                               failure);
    }
    if (change.kind != ChangeKind::Inserted && !(failure && failure->isValid()))
        rows.read =
            countOn(database, writer.countRows(change.original, change.unknown, change.asTyped), failure);
    return rows;
}

// Keys a commit has written, told apart as sameValue() tells values apart.
class KeySet final {
public:
    void add(const QVariantList &key) {
        if (std::none_of(key.cbegin(), key.cend(), [](const QVariant &value) { return value.isNull(); }))
            m_keys.insert(keyText(key), key);
    }
    bool holds(const QVariantList &key) const {
        const QList<QVariantList> candidates = m_keys.values(keyText(key));
        return std::any_of(candidates.cbegin(), candidates.cend(), [&key](const QVariantList &written) {
            return std::equal(key.cbegin(), key.cend(), written.cbegin(), written.cend(), sameValue);
        });
    }

private:
    QMultiHash<QString, QVariantList> m_keys;
};

// Rows a commit has written in a table without a key. The where-all rule
// cannot tell one of them from a row read just like it, which another user
// may have deleted meanwhile.
class RowsWritten final {
public:
    // `asTyped`: the row could not be read back, so its texts may be stored
    // in the server's own form; `unknown`: columns the server decided.
    void add(QVariantList row, bool asTyped, std::vector<bool> unknown) {
        unknown.resize(static_cast<size_t>(row.size()), false);
        m_rows.push_back({std::move(row), asTyped, std::move(unknown)});
    }

    // How many of them the change's row as read would find.
    qlonglong like(const PendingChange &change) const {
        return std::count_if(m_rows.cbegin(), m_rows.cend(),
                             [&change](const Written &written) { return finds(change, written); });
    }

private:
    struct Written {
        QVariantList values;
        bool asTyped = false;
        std::vector<bool> unknown;
    };

    // As the count of rows like the change's row compares: exactly, but for
    // trailing blanks where a value is as typed (the server may have
    // stored 'ab ' as ab). Letter case is not folded: a row refused for a
    // match the count did not see would be refused for nothing, and a row
    // that another user deleted and the case-insensitive count then takes
    // for one written here is far rarer.
    static bool finds(const PendingChange &change, const Written &written) {
        for (qsizetype i = 0; i < change.original.size() && i < written.values.size(); ++i) {
            const auto column = static_cast<size_t>(i);
            if (written.unknown[column])
                continue;
            const QVariant &read = change.original.at(i);
            const QVariant &value = written.values.at(i);
            const bool loose = written.asTyped || (column < change.asTyped.size() && change.asTyped[column]);
            if (loose && !read.isNull() && !value.isNull() && read.typeId() == QMetaType::QString &&
                value.typeId() == QMetaType::QString) {
                if (withoutTrailingBlanks(read.toString()) != withoutTrailingBlanks(value.toString()))
                    return false;
            } else if (!sameValue(read, value)) {
                return false;
            }
        }
        return true;
    }

    std::vector<Written> m_rows;
};

// The pending change of each accepted change, null where there is none.
// Accepted changes keep the order they were sent in.
std::vector<const PendingChange *> pendingOf(const QList<PendingChange> &changes,
                                             const QList<AcceptedChange> &accepted) {
    std::vector<const PendingChange *> found;
    found.reserve(static_cast<size_t>(accepted.size()));
    auto next = changes.cbegin();
    for (const AcceptedChange &change : accepted) {
        const auto place = std::find_if(next, changes.cend(),
                                        [&change](const PendingChange &c) { return c.row == change.row; });
        found.push_back(place == changes.cend() ? nullptr : &*place);
        if (place != changes.cend())
            next = place + 1;
    }
    return found;
}

} // namespace

SendReport sendChanges(const SqlConnection &connection, const QStringList &table,
                       const QString &selectStatement, const QList<FieldInfo> &fields,
                       const QList<PendingChange> &changes, int maxErrors,
                       const std::function<void()> &beforeCommit,
                       const std::function<bool(qint64)> &progress) {
    SendReport report;
    QSqlDatabase database = connection.database();
    std::optional<TransactionGuard> transaction;
    if (database.driver()->hasFeature(QSqlDriver::Transactions))
        transaction.emplace(database);

    report.sessionNumber = connection.sessionNumber();
    const StatementWriter writer(table, fields, connection.dialect());
    // Where the server does not bound how long a statement waits for a row
    // another session holds (see ServerDialect::statementStopper), a change
    // still running after the lock wait is stopped, and refused as a lock
    // conflict.
    WaitWatch lockWait(std::chrono::seconds(serverTimeouts().lockWait),
                       connection.dialect().statementStopper(database));
    ChangeSender sender(database, connection.dialect(), writer, fields, selectStatement,
                        transaction.has_value(), lockWait);
    // Takes back what was sent; see SendReport::rollbackFailure.
    const auto rollBack = [&transaction, &report] {
        if (transaction)
            report.rollbackFailure = transaction->rollback();
    };
    std::vector<std::pair<qsizetype, ReadBackRequest>> readBacks;
    const bool keyed = !writer.keyColumns().isEmpty();
    KeySet keysWritten;
    RowsWritten rowsWritten;
    qint64 sentCount = 0;
    for (const PendingChange &change : changes) {
        // Only a transaction can take back what was sent.
        if (progress && !progress(sentCount++) && transaction) {
            rollBack();
            report.cancelled = true;
            return report;
        }
        // A row read under a key this commit has already written is gone
        // (nothing else could have taken its key), and the where-all rule
        // would find the row just written in its place.
        // Without a key, only the count can tell: see RowsWritten.
        const bool readsRow = change.kind != ChangeKind::Inserted;
        const bool keyTaken = readsRow && keyed && keysWritten.holds(writer.keyValues(change.original));
        const qlonglong writtenLikeIt = readsRow && !keyed ? rowsWritten.like(change) : 0;
        if (sender.canBoundWait(change) && !keyTaken)
            lockWait.start();
        SendOutcome sent = keyTaken ? SendOutcome{ChangeOutcome::Refused, rowNotFoundText(), {}, {}, {}}
                                    : sender.send(change, writtenLikeIt);
        lockWait.stop();
        if (sent.outcome == ChangeOutcome::Accepted && change.kind != ChangeKind::Deleted) {
            if (keyed)
                keysWritten.add(writer.keyValues(sent.serverRow ? *sent.serverRow : change.edited));
            else if (change.kind == ChangeKind::Inserted ||
                     !writer.changedColumns(change.original, change.edited).isEmpty())
                rowsWritten.add(sent.serverRow ? *sent.serverRow : change.edited, !sent.serverRow,
                                sent.unknown);
        }
        if (sent.outcome == ChangeOutcome::Broken) {
            report.broken = sent.text;
            rollBack();
            return report;
        }
        if (sent.outcome == ChangeOutcome::Accepted) {
            if (sent.readBack)
                readBacks.emplace_back(report.accepted.size(), std::move(*sent.readBack));
            report.accepted.append({change.row, std::move(sent.serverRow),
                                    sent.serverRow ? std::vector<bool>() : std::move(sent.unknown)});
            continue;
        }
        if (++report.result.refused == 1)
            report.result.firstRefusal = sent.text;
        if (maxErrors >= 0 && report.result.refused > maxErrors && transaction) {
            rollBack();
            return report;
        }
    }
    sender.readBack(readBacks, report.accepted);
    // A table without a key has nothing that tells a row written from one
    // just like it that was there before; should the COMMIT's answer be
    // lost, these counts tell whether it happened.
    if (transaction && !keyed) {
        const std::vector<const PendingChange *> pending = pendingOf(changes, report.accepted);
        for (qsizetype i = 0; i < report.accepted.size(); ++i) {
            if (progress && !progress(sentCount)) {
                rollBack();
                report.cancelled = true;
                return report;
            }
            QSqlError failure;
            report.rowsBeforeCommit.push_back(
                rowsLike(database, writer, *pending[size_t(i)], report.accepted.at(i), &failure));
            // The session may be gone with the failed count (and a server
            // may not even read what else is sent on it).
            if (failure.isValid() && !connection.dialect().transactionLivesOn(database)) {
                report.broken = serverErrorText(failure, u"サーバーが文を受け付けませんでした"_s);
                rollBack();
                return report;
            }
        }
    }
    if (transaction) {
        if (beforeCommit)
            beforeCommit();
        try {
            transaction->commit();
        } catch (const CorvaneError &failure) {
            // A server that still holds the session has told us it did not
            // commit; one that is gone may have committed before it went.
            if (connection.dialect().isSessionAlive(database))
                throw;
            report.lostCommit = failure.text();
            return report;
        }
    }
    report.committed = true;
    return report;
}

std::optional<AcceptedChange> findOnServer(const QSqlDatabase &database, const StatementWriter &writer,
                                           const QString &selectStatement, const QList<FieldInfo> &fields,
                                           const PendingChange &change, const AcceptedChange &sent) {
    if (change.kind == ChangeKind::Deleted) {
        if (countOn(database, writer.countRows(change.original, change.unknown, change.asTyped)) == 0)
            return AcceptedChange{change.row, std::nullopt, {}};
        return std::nullopt;
    }
    if (sent.serverRow && !writer.keyColumns().isEmpty()) {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        const BoundStatement select = writer.selectByKey(selectStatement, writer.keyValues(*sent.serverRow));
        if (!execBound(query, select.text, select.values) || !query.next())
            return std::nullopt;
        const QVariantList row = readRow(query, fields);
        // Compared with the row as the server held it just before the COMMIT,
        // not with the values as typed: the server stores them in its own
        // form ('9:00' as 09:00:00, 'red' as Red, 'ab ' as ab).
        for (const int column : writer.changedColumns(change.original, change.edited)) {
            if (!sameValue(row.at(column), sent.serverRow->at(column)))
                return std::nullopt;
        }
        return AcceptedChange{change.row, row, {}};
    }
    const auto afterCount =
        countOn(database, writer.countRows(change.edited, sent.unknown, writer.allColumns()));
    if (!afterCount || *afterCount == 0)
        return std::nullopt;
    if (change.kind == ChangeKind::Modified &&
        countOn(database, writer.countRows(change.original, change.unknown, change.asTyped)) != 0)
        return std::nullopt;
    return AcceptedChange{change.row, std::nullopt, sent.unknown};
}

namespace {

// Whether a commit in a table without a key happened: the rows like each of
// its changes are those counted just before the COMMIT if it did. Counted
// the same way on the same rows, they cannot differ unless it did not (or
// another session changed rows just like these in that moment). Nothing
// when the counts cannot tell: one could not be taken, or none could have
// moved (a new row that its own values do not find).
std::optional<bool> committedByCounts(const QSqlDatabase &database, const StatementWriter &writer,
                                      const QList<PendingChange> &changes, const QList<AcceptedChange> &sent,
                                      const std::vector<RowsLike> &rowsBeforeCommit) {
    if (rowsBeforeCommit.size() != static_cast<size_t>(sent.size()))
        return std::nullopt;
    bool telling = false;
    const std::vector<const PendingChange *> pending = pendingOf(changes, sent);
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const PendingChange *change = pending[size_t(i)];
        if (!change)
            return std::nullopt;
        const RowsLike &then = rowsBeforeCommit.at(static_cast<size_t>(i));
        const bool writes = change->kind != ChangeKind::Deleted;
        const bool reads = change->kind != ChangeKind::Inserted;
        if ((writes && !then.written) || (reads && !then.read))
            return std::nullopt;
        const RowsLike now = rowsLike(database, writer, *change, sent.at(i));
        if ((writes && !now.written) || (reads && !now.read))
            return std::nullopt;
        if (now != then)
            return false;
        // A row changed or deleted was found by these values when it was sent.
        telling = telling || reads || *then.written > 0;
    }
    if (!telling)
        return std::nullopt;
    return true;
}

} // namespace

QList<AcceptedChange> settleOnServer(const QSqlDatabase &database, const StatementWriter &writer,
                                     const QString &selectStatement, const QList<FieldInfo> &fields,
                                     const QList<PendingChange> &changes, const QList<AcceptedChange> &sent,
                                     const std::vector<RowsLike> &rowsBeforeCommit) {
    if (writer.keyColumns().isEmpty()) {
        if (const auto committed = committedByCounts(database, writer, changes, sent, rowsBeforeCommit)) {
            QList<AcceptedChange> applied;
            if (*committed)
                applied = sent;
            return applied;
        }
    }
    struct Finding {
        const PendingChange *change = nullptr;
        std::optional<AcceptedChange> found;
        bool surelyThere = false;
        bool surelyMissing = false;
    };
    std::vector<Finding> findings;
    const std::vector<const PendingChange *> pending = pendingOf(changes, sent);
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (const PendingChange *change = pending[size_t(i)])
            findings.push_back(
                {change, findOnServer(database, writer, selectStatement, fields, *change, sent.at(i))});
    }
    const auto collect = [&findings](auto &&pick) {
        QList<AcceptedChange> applied;
        for (const Finding &finding : findings) {
            if (pick(finding))
                applied.append(finding.found ? *finding.found
                                             : AcceptedChange{finding.change->row, std::nullopt, {}});
        }
        return applied;
    };
    const auto ownFinding = [](const Finding &finding) { return finding.found.has_value(); };
    if (writer.keyColumns().isEmpty())
        return collect(ownFinding);

    // Keys as loosely as a collation may compare them (letter case, trailing blanks).
    const auto looseKey = [&writer](const QVariantList &row) {
        QString text;
        for (const QVariant &value : writer.keyValues(row))
            text += withoutTrailingBlanks(value.toString().toCaseFolded()) + u'\x1f';
        return text;
    };
    QHash<QString, int> keysFreed;   // by the sent changes: their rows' keys as read
    QHash<QString, int> keysWritten; // by the sent changes: their rows' new keys
    for (const Finding &finding : findings) {
        if (finding.change->kind != ChangeKind::Inserted)
            ++keysFreed[looseKey(finding.change->original)];
        if (finding.change->kind != ChangeKind::Deleted)
            ++keysWritten[looseKey(finding.change->edited)];
    }
    // A changed row whose key stays counts once in each list itself.
    const auto byOthers = [](const QHash<QString, int> &keys, const QString &key, bool ownCounts) {
        return keys.value(key) > (ownCounts ? 1 : 0);
    };
    bool anyMissing = false;
    bool anyThere = false;
    for (Finding &finding : findings) {
        const PendingChange &change = *finding.change;
        const QString keyRead = change.kind == ChangeKind::Inserted ? QString() : looseKey(change.original);
        const QString keyNew = change.kind == ChangeKind::Deleted ? QString() : looseKey(change.edited);
        const bool keyStays = change.kind == ChangeKind::Modified && keyRead == keyNew;
        // The row as read still there, where nothing else of the commit could have put one like it.
        const bool readStays =
            change.kind != ChangeKind::Inserted && !byOthers(keysWritten, keyRead, keyStays) &&
            countOn(database, writer.countRows(change.original, change.unknown, change.asTyped)).value_or(0) >
                0;
        switch (change.kind) {
        case ChangeKind::Deleted:
            finding.surelyThere = finding.found.has_value();
            finding.surelyMissing = readStays;
            break;
        case ChangeKind::Inserted:
            finding.surelyThere = finding.found && !byOthers(keysFreed, keyNew, false);
            finding.surelyMissing = !finding.found;
            break;
        case ChangeKind::Modified:
            finding.surelyThere = finding.found && !readStays && !byOthers(keysFreed, keyNew, keyStays);
            finding.surelyMissing = !finding.found || readStays;
            break;
        }
        anyMissing = anyMissing || finding.surelyMissing;
        anyThere = anyThere || finding.surelyThere;
    }
    if (anyMissing)
        return {};
    if (anyThere)
        return collect([](const Finding &) { return true; });
    return collect(ownFinding);
}

} // namespace corvane
