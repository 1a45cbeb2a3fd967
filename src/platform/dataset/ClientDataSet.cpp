#include "ClientDataSet.h"

#include "Catalogue.h"
#include "CorvaneError.h"
#include "ServerText.h"
#include "ParameterMarkers.h"
#include "SqlConnection.h"
#include "StatementWriter.h"
#include "ValueConversion.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Leading and trailing characters of code 32 or less go; a full-width space stays.
QString trimBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}


const QString SavepointName = u"corvane_change"_s;

QString rowNotFoundText() {
    return u"対象の行が見つかりません。読み込んだ後に他のユーザーが変更または削除した可能性があります"_s;
}

QString rowsAmbiguousText(qlonglong rows) {
    return u"対象の行を特定できません（%1 行が該当します）"_s.arg(rows);
}

QString noUsableColumnText() {
    return u"行を特定できる列がありません"_s;
}

// What became of one change.
enum class Outcome {
    Accepted, // the server took it
    Refused,  // it stays pending; the other changes go on
    Broken,   // the transaction is gone or cannot be trusted: stop, nothing counts as written
};

struct SendOutcome {
    Outcome outcome = Outcome::Accepted;
    QString text; // why the change was refused or the transaction broke
};

// Sends one change inside the commit's transaction. Each change runs inside
// a savepoint, so a refused one is undone on its own; when a savepoint
// statement fails, the transaction is no longer what the earlier changes were
// written into, and the whole commit must stop.
class ChangeSender final {
public:
    ChangeSender(QSqlDatabase database, const ServerDialect &dialect, const StatementWriter &writer,
                 bool inTransaction)
        : m_database(std::move(database))
        , m_dialect(dialect)
        , m_writer(writer)
        , m_inTransaction(inTransaction) {}

    SendOutcome send(const PendingChange &change) {
        if (change.kind == ChangeKind::Modified &&
            m_writer.changedColumns(change.original, change.edited).isEmpty())
            return {}; // nothing the server would store
        if (!m_inTransaction) {
            const Attempt attempt = tryChange(change);
            return attempt.refusal ? SendOutcome{Outcome::Refused, *attempt.refusal} : SendOutcome{};
        }
        if (const auto failure = plain(u"savepoint "_s + SavepointName))
            return {Outcome::Broken, *failure};
        const Attempt attempt = tryChange(change);
        if (attempt.transactionRolledBack)
            return {Outcome::Broken, *attempt.refusal};
        if (attempt.refusal) {
            // The server's own error says more than the savepoint that went with it.
            if (const auto failure = plain(u"rollback to savepoint "_s + SavepointName))
                return {Outcome::Broken, attempt.serverError ? *attempt.refusal : *failure};
        }
        if (const auto failure = plain(u"release savepoint "_s + SavepointName))
            return {Outcome::Broken, *failure};
        return attempt.refusal ? SendOutcome{Outcome::Refused, *attempt.refusal} : SendOutcome{};
    }

private:
    struct Attempt {
        std::optional<QString> refusal;     // nothing when the server took the change
        bool serverError = false;           // the refusal is the server's error text
        bool transactionRolledBack = false; // and that error ended the transaction
    };

    Attempt tryChange(const PendingChange &change) {
        if (change.kind == ChangeKind::Inserted)
            return execute(m_writer.insertRow(change.edited));
        // Counting first keeps a statement from touching two rows even on a
        // table without transactions; the savepoint covers a row that appears
        // between the count and the statement.
        const auto count = m_writer.countRows(change.original);
        if (!count)
            return {noUsableColumnText()};
        qlonglong matches = 0;
        {
            QSqlQuery query(m_database);
            if (!run(query, *count) || !query.next())
                return serverFailure(query.lastError(), rowNotFoundText());
            matches = query.value(0).toLongLong();
        }
        if (matches == 0)
            return {rowNotFoundText()};
        if (matches > 1)
            return {rowsAmbiguousText(matches)};
        const auto statement = change.kind == ChangeKind::Modified
                                   ? m_writer.updateRow(change.original, change.edited)
                                   : m_writer.deleteRow(change.original);
        return execute(*statement);
    }

    // Runs the statement; it counts only when it touched exactly one row.
    Attempt execute(const BoundStatement &statement) {
        QSqlQuery query(m_database);
        if (!run(query, statement))
            return serverFailure(query.lastError(), u"サーバーが文を受け付けませんでした"_s);
        const int rows = query.numRowsAffected();
        if (rows == 0)
            return {rowNotFoundText()};
        if (rows > 1)
            return {rowsAmbiguousText(rows)};
        return {};
    }

    Attempt serverFailure(const QSqlError &error, const QString &fallback) const {
        // Other ways a transaction can end on the server (a lock wait timeout
        // under innodb_rollback_on_timeout, a lost connection) show when the
        // savepoint cannot be rolled back to.
        return {serverErrorText(error, fallback), error.isValid(), m_dialect.rolledBackTransaction(error)};
    }

    static bool run(QSqlQuery &query, const BoundStatement &statement) {
        query.setForwardOnly(true);
        if (!query.prepare(statement.text))
            return false;
        for (const QVariant &value : statement.values)
            query.addBindValue(value);
        return query.exec();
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
    bool m_inTransaction;
};

// What sending the pending changes came to.
struct SendReport {
    ApplyResult result;
    QList<RowId> accepted;
    bool committed = false;
    std::optional<QString> broken; // why the transaction broke; nothing was written
};

// Sends every change in one transaction (where the driver has them) and
// commits it. The caller reconciles the cache only after a commit.
SendReport sendChanges(const SqlConnection &connection, const QString &table, const QList<FieldInfo> &fields,
                       const QList<PendingChange> &changes, int maxErrors) {
    SendReport report;
    QSqlDatabase database = connection.database();
    std::optional<TransactionGuard> transaction;
    if (database.driver()->hasFeature(QSqlDriver::Transactions))
        transaction.emplace(database);

    const StatementWriter writer(table, fields, connection.dialect());
    ChangeSender sender(database, connection.dialect(), writer, transaction.has_value());
    for (const PendingChange &change : changes) {
        const SendOutcome sent = sender.send(change);
        if (sent.outcome == Outcome::Broken) {
            report.broken = sent.text;
            transaction->rollback();
            return report;
        }
        if (sent.outcome == Outcome::Accepted) {
            report.accepted.append(change.row);
            continue;
        }
        if (++report.result.refused == 1)
            report.result.firstRefusal = sent.text;
        if (maxErrors >= 0 && report.result.refused > maxErrors && transaction) {
            transaction->rollback();
            return report;
        }
    }
    if (transaction)
        transaction->commit();
    report.committed = true;
    return report;
}

} // namespace

// Turns the cache's notifications into the data set's signals.
class ClientDataSet::Relay final : public RowCacheObserver {
public:
    explicit Relay(ClientDataSet &owner)
        : m_owner(owner) {}

    void aboutToReset() override { emit m_owner.aboutToReset(); }
    void resetDone() override { emit m_owner.resetDone(); }
    void rowsAboutToBeInserted(int first, int last) override {
        emit m_owner.rowsAboutToBeInserted(first, last);
    }
    void rowsInserted() override { emit m_owner.rowsInserted(); }
    void rowsAboutToBeRemoved(int first, int last) override {
        emit m_owner.rowsAboutToBeRemoved(first, last);
    }
    void rowsRemoved() override { emit m_owner.rowsRemoved(); }
    void rowsChanged(int first, int last) override { emit m_owner.rowsChanged(first, last); }
    void currentChanged(int row, DataSetState state) override { emit m_owner.currentChanged(row, state); }

private:
    ClientDataSet &m_owner;
};

ClientDataSet::ClientDataSet(SqlConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_relay(std::make_unique<Relay>(*this))
    , m_cache(m_relay.get()) {}

ClientDataSet::~ClientDataSet() = default;

void ClientDataSet::setCommandText(const QString &text) {
    m_commandText = trimBlanks(text);
}

void ClientDataSet::open() {
    close();
    m_connection.open();
    QSqlDatabase database = m_connection.database();
    const ServerDialect &dialect = m_connection.dialect();
    const bool table = m_commandType == CommandType::Table;

    QString statement;
    // What the result's description leaves out (identity and computed columns
    // on Firebird, generated columns on MariaDB, the kind of a BLOB, declared
    // lengths) comes from the server's catalogue. It is read first, so the
    // select can read a column whose driver type would lose part of the value
    // (a scaled NUMERIC, a BIT, microseconds) in a form that keeps it. When it
    // cannot be read, the table is read as it is.
    QList<CatalogueColumn> catalogue;
    if (table) {
        catalogue = dialect.readCatalogue(database, m_commandText);
        statement = selectTableStatement(m_commandText, catalogue, dialect);
    } else {
        const ParsedStatement parsed = parseParameterMarkers(m_commandText);
        if (parsed.firstParameter)
            throw CorvaneError(u"パラメータ '%1' の値がありません"_s.arg(*parsed.firstParameter));
        statement = parsed.text;
    }

    QList<FieldInfo> fields;
    std::unique_ptr<RowStorage> rows;
    {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        // Exact numbers arrive as their text, so no digit is lost on the way.
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!query.exec(statement))
            throw CorvaneError(serverErrorText(query.lastError(), u"データセットを開けませんでした"_s));
        if (!query.isSelect())
            throw CorvaneError(u"問い合わせはカーソルを返しません"_s);
        const QSqlRecord record = query.record();
        for (int column = 0; column < record.count(); ++column)
            fields.append(dialect.describeField(record.field(column)));
        // Names go into statements and headers: only exact ones will do.
        if (const auto labels = dialect.columnLabels(database, statement); labels && labels->size() == fields.size()) {
            for (qsizetype column = 0; column < fields.size(); ++column)
                fields[column].name = labels->at(column);
        }
        dialect.applyCatalogue(fields, catalogue);
        rows = makeVariantRowStorage(static_cast<int>(fields.size()));
        if (query.size() > 0)
            rows->reserve(query.size());
        std::vector<QVariant> values(static_cast<size_t>(fields.size()));
        while (query.next()) {
            for (int column = 0; column < static_cast<int>(values.size()); ++column)
                values[static_cast<size_t>(column)] = readValue(fields.at(column), query.value(column));
            rows->appendRow(values);
        }
        if (query.lastError().isValid())
            throw CorvaneError(serverErrorText(query.lastError(), u"行を読み込めませんでした"_s));
        query.finish();
    }
    m_tableName = table ? m_commandText : QString();
    m_cache.load(std::move(fields), std::move(rows), !table);
}

void ClientDataSet::loadRows(QList<FieldInfo> fields, const QList<QVariantList> &rows) {
    close();
    std::unique_ptr<RowStorage> storage = makeVariantRowStorage(static_cast<int>(fields.size()));
    storage->reserve(rows.size());
    for (const QVariantList &row : rows) {
        Q_ASSERT(row.size() == fields.size());
        storage->appendRow(std::span<const QVariant>(row.constData(), static_cast<size_t>(row.size())));
    }
    const bool table = m_commandType == CommandType::Table;
    m_tableName = table ? m_commandText : QString();
    m_cache.load(std::move(fields), std::move(storage), !table);
}

void ClientDataSet::close() {
    m_cache.clear();
}

int ClientDataSet::fieldIndex(const QString &name) const {
    const QList<FieldInfo> &all = fields();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

ApplyResult ClientDataSet::applyUpdates(int maxErrors) {
    if (!isOpen() || isReadOnly())
        return {};
    m_cache.post();
    const QList<PendingChange> changes = m_cache.pendingChanges();
    if (changes.isEmpty())
        return {};

    m_connection.open();
    // After a failed commit the session may be gone or in no known state (a
    // client library can even report the rollback of a dead session as
    // done), so it is given up: the next use reconnects, and the server drops
    // whatever the old session held. sendChanges() has let go of it by then.
    SendReport report;
    try {
        report = sendChanges(m_connection, m_tableName, fields(), changes, maxErrors);
    } catch (const CorvaneError &) {
        m_connection.close();
        throw;
    }
    if (report.broken) {
        m_connection.close();
        throw CorvaneError(*report.broken);
    }
    if (report.committed) {
        m_cache.acceptChanges(report.accepted);
        report.result.applied = static_cast<int>(report.accepted.size());
    }
    return report.result;
}

} // namespace corvane
