#include "ClientDataSet.h"

#include "Catalogue.h"
#include "CommitRun.h"
#include "CompactRowStorage.h"
#include "CorvaneError.h"
#include "IdentifierQuoting.h"
#include "LegacyText.h"
#include "ParameterMarkers.h"
#include "ServerText.h"
#include "SqlConnection.h"
#include "StatementWriter.h"
#include "ValueConversion.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <thread>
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

QString outcomeUnknownText() {
    return u"コミットの応答を受け取る前にサーバーとの接続が切れ、書き込まれたかどうかを確かめられませんでした"
           u"。"
           u"二重に書き込まないよう、テーブルを開き直すまで更新できません"_s;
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
    m_givenText = text;
    m_commandText = trimBlanks(text);
}

void ClientDataSet::open() {
    const SqlConnection::WaitLimit limit(m_connection);
    try {
        readAll();
    } catch (const CorvaneError &) {
        if (limit.expired())
            throw CorvaneError(
                u"サーバーが %1 秒応答しなかったため、接続を切りました"_s.arg(serverTimeouts().read));
        throw;
    }
}

void ClientDataSet::readAll() {
    close();
    m_connection.reviveIfDropped();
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
        m_tableParts = resolveTableName(dialect, database);
        catalogue = dialect.readCatalogue(database, m_tableParts);
        statement = selectTableStatement(m_tableParts, catalogue, dialect);
    } else {
        const ParsedStatement parsed = parseParameterMarkers(m_commandText);
        if (parsed.firstParameter)
            throw CorvaneError(u"パラメータ '%1' の値がありません"_s.arg(*parsed.firstParameter));
        statement = parsed.text;
    }

    QList<FieldInfo> fields;
    QList<QMetaType> driverTypes;
    std::unique_ptr<RowStorage> rows;
    // A table is first only described where the dialect then reads its rows
    // through the client library, far faster than the Qt driver converts them.
    const QString describeOnly =
        table && clientLibraryTableReads() ? dialect.describeOnlySuffix() : QString();
    // A statement runs through the client library where the dialect can,
    // its rows kept as they arrive instead of held whole first.
    std::optional<ServerDialect::StatementResult> direct;
    if (!table)
        direct = dialect.runStatement(database, statement, m_readProgress);
    if (direct) {
        if (direct->error.isValid())
            throw CorvaneError(serverErrorText(direct->error, u"データセットを開けませんでした"_s));
        if (!direct->rows)
            throw CorvaneError(u"問い合わせはカーソルを返しません"_s);
        fields = std::move(direct->fields);
        rows = std::move(direct->rows);
    } else {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        // Exact numbers arrive as their text, so no digit is lost on the way.
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!query.exec(statement + describeOnly))
            throw CorvaneError(serverErrorText(query.lastError(), u"データセットを開けませんでした"_s));
        if (!query.isSelect())
            throw CorvaneError(u"問い合わせはカーソルを返しません"_s);
        const QSqlRecord record = query.record();
        for (int column = 0; column < record.count(); ++column) {
            fields.append(dialect.describeField(record.field(column)));
            driverTypes.append(record.field(column).metaType());
        }
        // Names go into statements and headers: only exact ones will do.
        if (const auto labels = dialect.columnLabels(database, statement);
            labels && labels->size() == fields.size()) {
            for (qsizetype column = 0; column < fields.size(); ++column)
                fields[column].name = labels->at(column);
        }
        dialect.applyCatalogue(fields, catalogue);
        // A statement's result is read from the client library where the
        // dialect can: the driver's conversion would lose part of a MariaDB
        // date, and would make a value of every Firebird cell first.
        if (!table)
            rows = dialect.readResultRows(query, fields, driverTypes, m_readProgress);
        if (!describeOnly.isEmpty()) {
            query.finish();
            rows = dialect.readTableRows(
                database, selectTableStatement(m_tableParts, catalogue, dialect, TableReader::ClientLibrary),
                fields, driverTypes, m_readProgress);
            if (!rows && !query.exec(statement))
                throw CorvaneError(serverErrorText(query.lastError(), u"データセットを開けませんでした"_s));
        }
        if (!rows) {
            auto read = std::make_unique<CompactRowStorage>(static_cast<int>(fields.size()));
            if (query.size() > 0)
                read->reserve(query.size());
            std::vector<QVariant> values(static_cast<size_t>(fields.size()));
            std::vector<bool> sawCp932(static_cast<size_t>(fields.size()), false);
            qint64 count = 0;
            while (query.next()) {
                if (++count % ReadProgressStep == 0 && m_readProgress && !m_readProgress(count))
                    throw OperationCancelled();
                for (int column = 0; column < static_cast<int>(values.size()); ++column) {
                    QVariant &value = values[static_cast<size_t>(column)];
                    value = readValue(fields.at(column), query.value(column));
                    if (fields.at(column).legacyText && !sawCp932[size_t(column)] &&
                        value.metaType().id() == QMetaType::QByteArray && isCp932Text(value.toByteArray()))
                        sawCp932[size_t(column)] = true;
                }
                read->appendRow(values);
            }
            for (qsizetype column = 0; column < fields.size(); ++column)
                fields[column].writesCp932 = sawCp932[size_t(column)];
            if (query.lastError().isValid())
                throw CorvaneError(serverErrorText(query.lastError(), u"行を読み込めませんでした"_s));
            rows = std::move(read);
        }
        query.finish();
    }
    m_tableName = table ? m_commandText : QString();
    m_tableSelect = table ? statement : QString();
    m_cache.load(std::move(fields), std::move(rows), !table);
}

void ClientDataSet::loadRows(QList<FieldInfo> fields, const QList<QVariantList> &rows) {
    close();
    std::unique_ptr<RowStorage> storage =
        std::make_unique<CompactRowStorage>(static_cast<int>(fields.size()));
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
    m_outcomeUnknown = false;
    m_cache.clear();
}

QStringList ClientDataSet::resolveTableName(const ServerDialect &dialect,
                                            const QSqlDatabase &database) const {
    // A name the catalogue lists is one identifier, dots, blanks and all, so
    // a name can never reach another table. Only a name no table has (a label
    // edited to "db.table") is taken as qualified.
    for (const QString &name : {m_givenText, m_commandText}) {
        if (!name.isEmpty() && dialect.listsTable(database, name))
            return {name};
    }
    return splitTableName(m_commandText);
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
    // A commit waiting on a dead link is cut; its outcome is then settled as
    // for a lost connection.
    const SqlConnection::WaitLimit limit(m_connection);
    if (!isOpen() || isReadOnly())
        return {};
    if (m_outcomeUnknown)
        throw CorvaneError(outcomeUnknownText());
    m_cache.post();
    const QList<PendingChange> changes = m_cache.pendingChanges();
    if (changes.isEmpty())
        return {};

    m_connection.reviveIfDropped();
    // After a failed commit the session may be gone or in no known state (a
    // client library can even report the rollback of a dead session as
    // done), so it is given up: the next use reconnects, and the server drops
    // whatever the old session held. sendChanges() has let go of it by then.
    SendReport report;
    try {
        report = sendChanges(m_connection, m_tableParts, m_tableSelect, fields(), changes, maxErrors,
                             m_beforeCommit, m_commitProgress);
    } catch (const CorvaneError &) {
        m_connection.close();
        throw;
    }
    if (report.rollbackFailure)
        m_connection.close();
    if (report.cancelled)
        throw OperationCancelled();
    if (report.broken) {
        m_connection.close();
        throw CorvaneError(*report.broken);
    }
    if (report.lostCommit) {
        m_connection.close();
        settleLostCommit(changes, report);
        return report.result;
    }
    if (report.committed) {
        m_cache.acceptChanges(report.accepted);
        report.result.applied = static_cast<int>(report.accepted.size());
    }
    return report.result;
}

bool ClientDataSet::sessionEnds(qlonglong number) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(serverTimeouts().write);
    for (;;) {
        const std::optional<bool> held = m_connection.dialect().holdsSession(m_connection.database(), number);
        if (!held || !*held)
            return true; // gone, or the server cannot say: its answer is all there is
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ClientDataSet::settleLostCommit(const QList<PendingChange> &changes, SendReport &report) {
    try {
        m_connection.open();
    } catch (const CorvaneError &) {
        m_outcomeUnknown = true;
        throw CorvaneError(outcomeUnknownText());
    }
    // The server may not be done with the COMMIT yet, and a read does not
    // wait for the old session's locks. What it holds is asked only once
    // that session is gone.
    if (report.sessionNumber && !sessionEnds(*report.sessionNumber)) {
        m_outcomeUnknown = true;
        throw CorvaneError(outcomeUnknownText());
    }
    const StatementWriter writer(m_tableParts, fields(), m_connection.dialect());
    const QList<AcceptedChange> applied =
        settleOnServer(m_connection.database(), writer, m_tableSelect, fields(), changes, report.accepted,
                       report.rowsBeforeCommit);
    const auto notApplied = report.accepted.size() - applied.size();
    ApplyResult &result = report.result;
    m_cache.acceptChanges(applied);
    result.applied = static_cast<int>(applied.size());
    result.refused = m_cache.changeCount();
    result.settledAfterLostCommit =
        u"コミットの応答を受け取る前にサーバーとの接続が切れました。接続し直して確かめたところ、"
        u"%1 件の変更は書き込まれていました。書き込まれていなかった %2 件の変更は未更新のまま残っています。"_s
            .arg(applied.size())
            .arg(notApplied);
}

} // namespace corvane
