/*
 * Holds the parts of the dialects that are the same for both servers, and the choice between them.
 * The shared methods supply the steps and ask the virtual ones for what differs: the quote
 * character, the session count statement, the case rule for column names. A driver name becomes a
 * kind through kindOfDriverName(), and the kind a dialect through dialectFor(). The free functions
 * at the end sort Qt's value types into field kinds.
 */
#include "ServerDialect.h"

#include "BoundQuery.h"
#include "Catalogue.h"
#include "DialectSupport.h"
#include "IdentifierQuoting.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QTime>
#include <atomic>

using namespace Qt::StringLiterals;

namespace corvane {

QString ServerDialect::quoteName(const QString &name) const {
    return quoteIdentifier(name, identifierQuote());
}

QString ServerDialect::quoteTableName(const QStringList &parts) const {
    return quoteNameParts(parts, identifierQuote());
}

std::optional<bool> ServerDialect::holdsSession(const QSqlDatabase &database, qlonglong number) const {
    // No count means the question could not be answered, which must stay distinct from a count of
    // 0, where the session is gone.
    const auto sessions = countOf(database, sessionCountStatement(), {number});
    if (!sessions)
        return std::nullopt;
    return *sessions > 0;
}

void ServerDialect::applyCatalogue(QList<FieldInfo> &fields, const QList<CatalogueColumn> &columns) const {
    const Qt::CaseSensitivity sensitivity = columnNameCase();
    for (const CatalogueColumn &column : columns) {
        for (FieldInfo &field : fields) {
            // The search goes on after a match, so a column selected twice gets the facts in both
            // fields.
            if (field.name.compare(column.name, sensitivity) == 0)
                corvane::applyCatalogue(field, column.facts);
        }
    }
}

const ServerDialect &dialectFor(ServerKind kind) {
    switch (kind) {
    case ServerKind::MySQL:
        return mySqlDialect();
    case ServerKind::FireBird:
        return firebirdDialect();
    }
    // Reached only by a value that is none of the enumerators.
    return mySqlDialect();
}

namespace {
std::atomic<bool> tableReadsThroughClientLibrary{true};
} // namespace

bool clientLibraryTableReads() {
    // Relaxed order is enough, as the flag stands alone and publishes no other data.
    return tableReadsThroughClientLibrary.load(std::memory_order_relaxed);
}

void setClientLibraryTableReads(bool on) {
    tableReadsThroughClientLibrary.store(on, std::memory_order_relaxed);
}

std::optional<ServerKind> kindOfDriverName(const QString &driverName) {
    if (driverName.compare(MySqlDriverName, Qt::CaseInsensitive) == 0)
        return ServerKind::MySQL;
    if (driverName.compare(FirebirdDriverName, Qt::CaseInsensitive) == 0)
        return ServerKind::FireBird;
    return std::nullopt;
}

bool yieldsRow(const QSqlDatabase &database, const QString &statement, const QVariantList &values) {
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // False covers both a failed statement and an empty result; a caller cannot tell them apart
    // here.
    return execBound(query, statement, values) && query.next();
}

bool isUnsignedType(QMetaType type) {
    switch (type.id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return isUnsignedType(type);
    }
}

QMetaType integerType(QMetaType reported) {
    // Widens to 64 bits and keeps the signedness: UShort becomes qulonglong, Short becomes
    // qlonglong.
    return isUnsignedType(reported) ? QMetaType::fromType<qulonglong>() : QMetaType::fromType<qlonglong>();
}

void describeByMetaType(FieldInfo &info, QMetaType type) {
    // Integers and floats are stored under their widened type, so a Float column is described as
    // double; the other kinds keep the type reported.
    if (isIntegerType(type))
        info.setKind(FieldKind::Integer, integerType(type));
    else if (type.id() == QMetaType::Double || type.id() == QMetaType::Float)
        info.setKind(FieldKind::Float, QMetaType::fromType<double>());
    else if (type.id() == QMetaType::Bool)
        info.setKind(FieldKind::Boolean, type);
    else if (type.id() == QMetaType::QString)
        info.setKind(FieldKind::Text, type);
    else if (type.id() == QMetaType::QByteArray)
        info.setKind(FieldKind::Blob, type);
    else if (type.id() == QMetaType::QDate)
        info.setKind(FieldKind::Date, type);
    else if (type.id() == QMetaType::QTime)
        info.setKind(FieldKind::Time, type);
    else if (type.id() == QMetaType::QDateTime)
        info.setKind(FieldKind::DateTime, type);
    else
        info.setKind(FieldKind::Other, type);
}

} // namespace corvane
