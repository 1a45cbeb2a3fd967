/*
 * Builds the named parameters a connection is opened with, looks them up again, reads the timeouts
 * from the environment and takes a MySQL host text apart. Nothing is kept between calls, so a
 * changed environment variable counts from the next call on. Malformed input raises no error: a
 * bad timeout leaves the default, a bad port leaves the host text whole.
 */
#include "DriverSettings.h"

using namespace Qt::StringLiterals;

namespace corvane {

DriverSettings driverSettingsForKind(ServerKind kind, const ConnectionValues &values) {
    if (kind == ServerKind::MySQL) {
        DriverSettings settings{
            .DriverName = MySqlDriverName,
            .GetDriverFunc = u"getSQLDriverMYSQL"_s,
            .LibraryName = u"dbxmys30.dll"_s,
            .VendorLib = u"libmySQL.dll"_s,
            .Params = {{u"HostName"_s, values.host},
                       {u"Database"_s, values.database},
                       {u"User_Name"_s, values.user},
                       {u"Password"_s, values.password}},
        };
        if (!values.sslCa.isEmpty())
            settings.Params.append({SslCaParam, values.sslCa});
        return settings;
    }
    // Every kind but MySQL ends here, and sslCa is not passed on.
    return {
        .DriverName = FirebirdDriverName,
        .GetDriverFunc = u"getSQLDriverINTERBASE"_s,
        .LibraryName = u"dbxint30.dll"_s,
        .VendorLib = u"fbclient.dll"_s,
        .Params = {{u"Database"_s, values.host + u':' + values.database},
                   {u"User_Name"_s, values.user},
                   {u"Password"_s, values.password}},
    };
}

QString DriverSettings::param(const QString &name) const {
    for (const NamedParam &p : Params) {
        // The first match wins, so a name appended twice keeps its earlier value.
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    }
    return {};
}

ServerTimeouts serverTimeouts() {
    ServerTimeouts timeouts;
    const auto take = [](const char *name, int &seconds) {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(name, &ok);
        // An unset or non-numeric variable clears ok; zero and negative numbers are dropped too.
        if (ok && value > 0)
            seconds = value;
    };
    take("CORVANE_CONNECT_TIMEOUT", timeouts.connect);
    take("CORVANE_READ_TIMEOUT", timeouts.read);
    take("CORVANE_WRITE_TIMEOUT", timeouts.write);
    take("CORVANE_LOCK_WAIT_TIMEOUT", timeouts.lockWait);
    return timeouts;
}

namespace {

std::optional<int> parsePort(QStringView text) {
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    // toInt() alone would also take a sign or blanks, so "+3306" has to fail here.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

HostAndPort parseMySqlHost(const QString &text) {
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        // Needs at least one character between the brackets: "[::1]:3307" gives "::1" and 3307,
        // while "[]:3307" stays whole.
        if (close > 1) {
            const QString address = text.mid(1, close - 1);
            const QStringView rest = QStringView(text).mid(close + 1);
            if (rest.isEmpty())
                return {address, std::nullopt};
            if (rest.startsWith(u':')) {
                if (const auto port = parsePort(rest.mid(1)))
                    return {address, port};
            }
        }
        return {text, std::nullopt};
    }
    // One colon only: more than one is a bare IPv6 address, which has no port.
    const qsizetype colon = text.indexOf(u':');
    // A leading colon leaves no host, so ":3306" is not split.
    if (colon > 0 && colon == text.lastIndexOf(u':')) {
        if (const auto port = parsePort(QStringView(text).mid(colon + 1)))
            return {text.left(colon), port};
    }
    return {text, std::nullopt};
}

} // namespace corvane
