/*
 * Turns a server name from the command line into a ServerKind, and the CORVANE_TEST_* environment
 * variables of that kind into DriverSettings, throwing CorvaneError at the first variable it finds
 * without a value.
 */
#include "BenchConnection.h"

#include "CorvaneError.h"

using namespace Qt::StringLiterals;

namespace corvane::bench {

namespace {

QString required(const QString &name) {
    const QString value = qEnvironmentVariable(qPrintable(name));
    // An unset variable reads as an empty string, so unset and set to nothing both end here.
    if (value.isEmpty())
        throw CorvaneError(name + u" is not set: eval \"$(scripts/test-servers.sh start DIR)\" first"_s);
    return value;
}

} // namespace

std::optional<ServerKind> kindFromArgument(const QString &text) {
    if (text == u"mysql"_s)
        return ServerKind::MySQL;
    if (text == u"firebird"_s)
        return ServerKind::FireBird;
    return std::nullopt;
}

DriverSettings benchSettings(ServerKind kind) {
    const bool mysql = kind == ServerKind::MySQL;
    // The prefix selects the family of variables: PORT on Firebird comes from
    // CORVANE_TEST_FB_PORT.
    const QString prefix = mysql ? u"CORVANE_TEST_MYSQL_"_s : u"CORVANE_TEST_FB_"_s;
    // A profile's host: "host:port" on MySQL, "host/port" on Firebird (the
    // database follows after a colon there).
    const QString host = required(prefix + u"HOST"_s) + (mysql ? u':' : u'/') + required(prefix + u"PORT"_s);
    return driverSettingsForKind(kind, {host, required(prefix + u"DATABASE"_s), required(prefix + u"USER"_s),
                                        required(prefix + u"PASSWORD"_s)});
}

} // namespace corvane::bench
