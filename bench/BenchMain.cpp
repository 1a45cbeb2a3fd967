// The benchmark program bench/run drives: one measurement per run, so that
// each starts from a fresh process, printed as one line of key=value pairs.
#include "BenchConnection.h"
#include "CorvaneError.h"
#include "Measurements.h"
#include "SqlConnection.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using namespace corvane;
using namespace corvane::bench;

namespace {

const char Usage[] =
    "usage: corvane_bench COMMAND SERVER TABLE [ARGUMENT...]\n"
    "  SERVER is mysql or firebird; the CORVANE_TEST_* variables of\n"
    "  scripts/test-servers.sh say where it is.\n"
    "  open     SERVER TABLE              time and peak memory of opening the table\n"
    "  query    SERVER TABLE              the same of the query page running select * from TABLE\n"
    "  reopen   SERVER TABLE TIMES        resident memory after closing and opening again\n"
    "  csv      SERVER TABLE FILE         time of the CSV export of the open table\n"
    "  commit   SERVER TABLE COUNT        time of writing COUNT changed rows back\n"
    "  updates  SERVER TABLE COUNT FILE   writes the UPDATEs of that commit as SQL\n"
    "  workbook SERVER TABLE FILE         time of the workbook export of the open table\n";

// Returns 2, so that a caller can tell a wrong command line from a measurement that failed, which
// exits with 1.
int usage() {
    std::fputs(Usage, stderr);
    return 2;
}

// The figures rows 10 and open_ms 2.5 come out as "rows=10 open_ms=2.5". Nothing is quoted, so
// keys and values must be free of spaces for the line to split back into pairs.
void print(const Figures &figures) {
    QStringList pairs;
    for (const auto &[key, value] : figures)
        pairs.append(key + u'=' + value);
    std::printf("%s\n", qUtf8Printable(pairs.join(u' ')));
}

// A count given on the command line; nothing unless it is a positive number.
std::optional<int> positive(const QString &text) {
    // toInt() clears ok for trailing text and for numbers beyond the range of int, so "12x" gives
    // nothing, as "0" and "-3" do by the sign test.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

int main(int argc, char *argv[]) {
    // As the program starts.
    SqlConnection::prepareProcess();
    // The SQL drivers are plugins, found through the application object.
    QCoreApplication app(argc, argv);
    // Without the program name, the command, server and table are 0 to 2. The sizes tested below
    // count these three, so size 4 means one further argument.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3)
        return usage();
    const QString &command = args.at(0);
    const std::optional<ServerKind> kind = kindFromArgument(args.at(1));
    const QString &table = args.at(2);
    if (!kind)
        return usage();

    // The branches only choose what to run. Nothing connects until the call inside the try, so
    // that missing settings are reported there too. The lambdas capture by reference, which holds
    // because args and kind live until main returns.
    std::function<Figures()> measurement;
    if (command == u"open"_s && args.size() == 3) {
        measurement = [&] { return measureOpen(*kind, table); };
    } else if (command == u"query"_s && args.size() == 3) {
        measurement = [&] { return measureQuery(*kind, table); };
    } else if (command == u"reopen"_s && args.size() == 4 && positive(args.at(3))) {
        measurement = [&] { return measureReopen(*kind, table, *positive(args.at(3))); };
    } else if (command == u"csv"_s && args.size() == 4) {
        measurement = [&] { return measureCsv(*kind, table, args.at(3)); };
    } else if (command == u"commit"_s && args.size() == 4 && positive(args.at(3))) {
        measurement = [&] { return measureCommit(*kind, table, *positive(args.at(3))); };
    } else if (command == u"updates"_s && args.size() == 5 && positive(args.at(3))) {
        measurement = [&] { return writeReferenceUpdates(*kind, table, *positive(args.at(3)), args.at(4)); };
    } else if (command == u"workbook"_s && args.size() == 4) {
        measurement = [&] { return measureWorkbook(*kind, table, args.at(3)); };
    } else {
        // An unknown command, a wrong number of arguments and a count that is not positive all end
        // here, before a server is contacted.
        return usage();
    }

    try {
        // Printed only once the measurement has returned, so a CorvaneError leaves no line of
        // figures behind.
        print(measurement());
    } catch (const CorvaneError &error) {
        std::fprintf(stderr, "corvane_bench: %s\n", qUtf8Printable(error.text()));
        return 1;
    }
    return 0;
}
