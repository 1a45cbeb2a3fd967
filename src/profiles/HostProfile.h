#pragma once

#include <QString>
#include <array>

namespace corvane {

// The keys of one entry in a host profile file.
namespace HostProfileKeys {

inline constexpr QLatin1StringView Section{"section"}; // the ServerKind that saved the entry
inline constexpr QLatin1StringView HostName{"hostName"};
inline constexpr QLatin1StringView UserName{"userName"};
inline constexpr QLatin1StringView PassWord{"passWord"}; // stored protected
inline constexpr int DatabaseCount = 10;
// Optional, typed into the file by hand: the certificate authority's file that
// must have signed a MySQL server's certificate. The dialog neither shows nor
// writes it, so a save keeps it as it is.
inline constexpr QLatin1StringView SslCa{"sslCA"};

// All fourteen keys in the order in which a save writes them.
inline constexpr std::array<QLatin1StringView, 4 + DatabaseCount> SaveOrder{
    Section,
    HostName,
    UserName,
    PassWord,
    QLatin1StringView("database1"),
    QLatin1StringView("database2"),
    QLatin1StringView("database3"),
    QLatin1StringView("database4"),
    QLatin1StringView("database5"),
    QLatin1StringView("database6"),
    QLatin1StringView("database7"),
    QLatin1StringView("database8"),
    QLatin1StringView("database9"),
    QLatin1StringView("database10"),
};

// "database1" … "database10" for n = 1 … 10.
QString databaseKey(int n);

} // namespace HostProfileKeys

// One registered host: a section of the file named by the entry name.
struct HostProfile {
    QString entryName; // the section name (表示名)
    QString section;   // the ServerKind text, "MySQL" or "FireBird"
    QString hostName;
    QString userName;
    QString passWord; // the password itself; the file holds it protected
    std::array<QString, HostProfileKeys::DatabaseCount> databases;
    QString sslCA; // read only: see HostProfileKeys::SslCa
};

} // namespace corvane
