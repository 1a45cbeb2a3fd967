#include "ClientDataSet.h"

#include "CorvaneError.h"
#include "IdentifierQuoting.h"
#include "ParameterMarkers.h"
#include "SqlConnection.h"
#include "StatementWriter.h"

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

QString errorText(const QSqlError &error, const QString &fallback) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? fallback : text;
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

// Sends one change inside the commit's transaction.
class ChangeSender final {
public:
    ChangeSender(QSqlDatabase database, const StatementWriter &writer, bool inTransaction)
        : m_database(std::move(database))
        , m_writer(writer)
        , m_inTransaction(inTransaction) {}

    // Nothing when the server took the change; otherwise why it was refused.
    std::optional<QString> send(const PendingChange &change) {
        if (change.kind == ChangeKind::Inserted)
            return execute(m_writer.insertRow(change.edited));
        if (change.kind == ChangeKind::Modified &&
            m_writer.changedColumns(change.original, change.edited).isEmpty())
            return std::nullopt; // nothing the server would store
        // Counting first keeps a statement from touching two rows even on a
        // table without transactions; the savepoint in execute() covers a row
        // that appears between the count and the statement.
        const auto count = m_writer.countRows(change.original);
        if (!count)
            return noUsableColumnText();
        QSqlQuery query(m_database);
        if (!run(query, *count) || !query.next())
            return errorText(query.lastError(), rowNotFoundText());
        const qlonglong matches = query.value(0).toLongLong();
        query.finish();
        if (matches == 0)
            return rowNotFoundText();
        if (matches > 1)
            return rowsAmbiguousText(matches);
        const auto statement = change.kind == ChangeKind::Modified
                                   ? m_writer.updateRow(change.original, change.edited)
                                   : m_writer.deleteRow(change.original);
        return execute(*statement);
    }

private:
    static bool run(QSqlQuery &query, const BoundStatement &statement) {
        query.setForwardOnly(true);
        if (!query.prepare(statement.text))
            return false;
        for (const QVariant &value : statement.values)
            query.addBindValue(value);
        return query.exec();
    }

    bool plain(const QString &statement) {
        QSqlQuery query(m_database);
        return query.exec(statement);
    }

    // Runs the statement and keeps its effect only when it touched exactly one row.
    std::optional<QString> execute(const BoundStatement &statement) {
        const bool guarded = m_inTransaction && plain(u"savepoint "_s + SavepointName);
        std::optional<QString> refusal;
        {
            QSqlQuery query(m_database);
            if (!run(query, statement)) {
                refusal = errorText(query.lastError(), u"The server refused the statement"_s);
            } else {
                const int rows = query.numRowsAffected();
                if (rows == 0)
                    refusal = rowNotFoundText();
                else if (rows > 1)
                    refusal = rowsAmbiguousText(rows);
            }
        }
        if (guarded) {
            if (refusal)
                plain(u"rollback to savepoint "_s + SavepointName);
            plain(u"release savepoint "_s + SavepointName);
        }
        return refusal;
    }

    QSqlDatabase m_database;
    const StatementWriter &m_writer;
    bool m_inTransaction;
};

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
    m_connection.Open();
    QSqlDatabase database = m_connection.database();
    const QSqlDriver::DbmsType dbms = database.driver()->dbmsType();
    const bool table = m_commandType == CommandType::Table;

    QString statement;
    if (table) {
        statement = selectAllStatement(m_commandText, m_connection.identifierQuote());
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
            throw CorvaneError(errorText(query.lastError(), u"Cannot open the data set"_s));
        if (!query.isSelect())
            throw CorvaneError(u"問い合わせはカーソルを返しません"_s);
        const QSqlRecord record = query.record();
        for (int column = 0; column < record.count(); ++column)
            fields.append(describeField(record.field(column), dbms));
        rows = makeVariantRowStorage(static_cast<int>(fields.size()));
        if (query.size() > 0)
            rows->reserve(query.size());
        std::vector<QVariant> values(static_cast<size_t>(fields.size()));
        while (query.next()) {
            for (int column = 0; column < static_cast<int>(values.size()); ++column)
                values[static_cast<size_t>(column)] = query.value(column);
            rows->appendRow(values);
        }
        if (query.lastError().isValid())
            throw CorvaneError(errorText(query.lastError(), u"Cannot read the rows"_s));
        query.finish();
    }
    if (table)
        fields = withCatalogue(std::move(fields));
    m_tableName = table ? m_commandText : QString();
    m_cache.load(std::move(fields), std::move(rows), !table);
}

// What the result's description leaves out (identity and computed columns on
// Firebird, generated columns on MariaDB, the kind of a BLOB) comes from the
// server's catalogue. It only refines the fields: when it cannot be read, the
// description stands.
QList<FieldInfo> ClientDataSet::withCatalogue(QList<FieldInfo> fields) const {
    QSqlDatabase database = m_connection.database();
    const QSqlDriver::DbmsType dbms = database.driver()->dbmsType();
    const QStringList parts = splitTableName(m_commandText);
    QSqlQuery query(database);
    query.setForwardOnly(true);
    bool read = false;
    if (dbms == QSqlDriver::MySqlServer) {
        const bool qualified = parts.size() > 1;
        read = query.prepare(u"select column_name, extra, data_type from information_schema.columns"
                             u" where table_schema = "_s +
                             (qualified ? u"?"_s : u"database()"_s) + u" and table_name = ?"_s);
        if (qualified)
            query.addBindValue(parts.at(parts.size() - 2));
        query.addBindValue(parts.last());
    } else if (dbms == QSqlDriver::Interbase) {
        read = query.prepare(u"select rf.rdb$field_name, rf.rdb$identity_type,"
                             u" case when f.rdb$computed_blr is null then 0 else 1 end,"
                             u" f.rdb$field_type, f.rdb$field_sub_type"
                             u" from rdb$relation_fields rf"
                             u" join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
                             u" where rf.rdb$relation_name = ?"_s);
        query.addBindValue(parts.last());
    }
    if (!read || !query.exec())
        return fields;
    constexpr int FirebirdBlobType = 261;
    while (query.next()) {
        const QString name = query.value(0).toString().trimmed();
        ColumnCatalogue catalogue;
        if (dbms == QSqlDriver::MySqlServer) {
            const QString extra = query.value(1).toString();
            const QString dataType = query.value(2).toString().toLower();
            catalogue.isAutoIncrement = extra.contains(u"auto_increment"_s, Qt::CaseInsensitive);
            catalogue.isReadOnly = extra.contains(u"generated"_s, Qt::CaseInsensitive);
            catalogue.isTextBlob = dataType.endsWith(u"text"_s) || dataType == u"json"_s;
        } else {
            catalogue.isAutoIncrement = !query.value(1).isNull();
            catalogue.isReadOnly = query.value(2).toInt() != 0;
            if (query.value(3).toInt() == FirebirdBlobType)
                catalogue.isTextBlob = query.value(4).toInt() == 1;
        }
        const Qt::CaseSensitivity sensitivity =
            dbms == QSqlDriver::MySqlServer ? Qt::CaseInsensitive : Qt::CaseSensitive;
        for (FieldInfo &field : fields) {
            if (field.name.compare(name, sensitivity) == 0)
                applyCatalogue(field, catalogue);
        }
    }
    return fields;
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
    ApplyResult result;
    if (!isOpen() || isReadOnly())
        return result;
    m_cache.post();
    const QList<PendingChange> changes = m_cache.pendingChanges();
    if (changes.isEmpty())
        return result;

    m_connection.Open();
    QSqlDatabase database = m_connection.database();
    const bool inTransaction = database.driver()->hasFeature(QSqlDriver::Transactions);
    if (inTransaction && !database.transaction()) {
        const QString text = errorText(database.lastError(), u"Cannot start a transaction"_s);
        database.rollback();
        throw CorvaneError(text);
    }

    const StatementWriter writer(m_tableName, fields(),
                                 {m_connection.identifierQuote(), database.driver()->dbmsType()});
    ChangeSender sender(database, writer, inTransaction);
    QList<RowId> accepted;
    for (const PendingChange &change : changes) {
        const std::optional<QString> refusal = sender.send(change);
        if (!refusal) {
            accepted.append(change.row);
            continue;
        }
        if (++result.refused == 1)
            result.firstRefusal = *refusal;
        if (maxErrors >= 0 && result.refused > maxErrors && inTransaction) {
            database.rollback();
            return result;
        }
    }
    if (inTransaction && !database.commit()) {
        const QString text = errorText(database.lastError(), u"Cannot commit the transaction"_s);
        database.rollback();
        throw CorvaneError(text);
    }
    m_cache.acceptChanges(accepted);
    result.applied = static_cast<int>(accepted.size());
    return result;
}

} // namespace corvane
