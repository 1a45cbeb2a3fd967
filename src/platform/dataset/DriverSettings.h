#pragma once

#include "ServerKind.h"

#include <QList>
#include <QString>
#include <optional>

namespace corvane {

// One named connection parameter ("HostName", "Database", "User_Name", "Password").
struct NamedParam {
    QString name;
    QString value;

    friend bool operator==(const NamedParam &, const NamedParam &) = default;
};

// What the connection is told about its driver: the classic driver-layer
// names, kept as they were so a profile means the same thing it always did.
// SqlConnection maps them onto Qt's SQL drivers.
struct DriverSettings {
    QString DriverName;
    QString GetDriverFunc;
    QString LibraryName;
    QString VendorLib;
    QList<NamedParam> Params; // in the order they were set

    // The value of a parameter (letter case ignored); empty when it is not set.
    QString param(const QString &name) const;

    friend bool operator==(const DriverSettings &, const DriverSettings &) = default;
};

// The values a connection is made from (the main window's current host,
// database, user and password).
struct ConnectionValues {
    QString host;
    QString database;
    QString user;
    QString password;
    // The file of the certificate authority that must have signed a MySQL
    // server's certificate; empty: encrypted when the server offers it,
    // without checking whose certificate it is.
    QString sslCa = {};
};

// The two driver names that connections understand.
inline constexpr QLatin1StringView MySqlDriverName{"MySQL"};
inline constexpr QLatin1StringView FirebirdDriverName{"Interbase"};

// The parameter of a MySQL connection that names the certificate authority
// (ConnectionValues::sslCa); set only when there is one.
inline constexpr QLatin1StringView SslCaParam{"SSL_CA"};

// The settings row of a server kind. Firebird has no host parameter; the host
// goes in front of the database as "host:database".
DriverSettings driverSettingsForKind(ServerKind kind, const ConnectionValues &values);

// How long a connection waits for a server before it gives up, in seconds.
// A server that never answers must not freeze the window for good.
struct ServerTimeouts {
    int connect = 10;
    int read = 3600; // long enough for a real query's result to start coming
    int write = 60;
    // How long a commit's statement waits for a row another session holds
    // before it gives up on it: long enough for a short transaction
    // elsewhere to end, short enough that a forgotten one is seen as such.
    int lockWait = 10;
};

// The timeouts in force: the defaults, or CORVANE_CONNECT_TIMEOUT,
// CORVANE_READ_TIMEOUT, CORVANE_WRITE_TIMEOUT and CORVANE_LOCK_WAIT_TIMEOUT
// (seconds) where set to a positive number.
ServerTimeouts serverTimeouts();

// A host as MySQL clients take it: "host", "host:port" or "[IPv6]:port".
struct HostAndPort {
    QString host;
    std::optional<int> port;

    friend bool operator==(const HostAndPort &, const HostAndPort &) = default;
};

// Splits a port off only when the text has exactly that form (a port of 1 to
// 65535); anything else, a bare IPv6 address included, is a host as it is.
HostAndPort parseMySqlHost(const QString &text);

} // namespace corvane
