// Prints how long the host tree's reads take on profile files of growing
// size: the list of entries, then "section" and the ten database keys of
// every listed entry, the way LoadHostTree reads them. Also one save and one
// delete on the same file. A program, not a test: it prints figures and
// asserts nothing about time.
//
//   bench_hostlist [hosts ...]      (default: 100 1000 10000)

#include "HostProfileFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

using namespace corvane;
using namespace Qt::StringLiterals;

namespace {

void writeProfileFile(const QString &path, int hosts) {
    QByteArray bytes;
    for (int i = 0; i < hosts; ++i) {
        bytes += u"[本番サーバー%1]\r\n"_s.arg(i, 5, 10, QChar(u'0')).toUtf8();
        bytes +=
            "section=MySQL\r\nhostName=db" + QByteArray::number(i) + "\r\nuserName=admin\r\npassWord=\r\n";
        for (int n = 1; n <= 10; ++n)
            bytes += "database" + QByteArray::number(n) + '=' + (n <= 2 ? "sales" : "") + "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

double seconds(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (const QString &argument : app.arguments().mid(1))
        counts.append(argument.toInt());
    if (counts.isEmpty())
        counts = {100, 1000, 10000};

    QTemporaryDir dir;
    std::printf("%8s %8s %12s %12s %10s %10s\n", "hosts", "listed", "list (s)", "tree (s)", "save (s)",
                "erase (s)");
    for (const int hosts : counts) {
        const QString path = dir.filePath(u"corvane_MySQL.ini"_s);
        writeProfileFile(path, hosts);
        const PasswordProtector protector(dir.filePath(u"password.key"_s), dir.filePath(u"machine-id"_s));

        QElapsedTimer timer;
        timer.start();
        QStringList sections;
        {
            const HostProfileFile file(path, protector);
            file.ReadSections(sections);
        }
        const double listing = seconds(timer);

        timer.restart();
        {
            const HostProfileFile file(path, protector);
            file.ReadSections(sections);
            int databases = 0;
            for (const QString &entry : sections) {
                // Every entry is listed whole, so each name finds its own.
                if (file.ReadString(entry, u"section"_s, QString()) != u"MySQL"_s)
                    qFatal("listed entry %s has no section", qPrintable(entry));
                for (int n = 1; n <= HostProfileKeys::DatabaseCount; ++n)
                    databases +=
                        file.ReadString(entry, HostProfileKeys::databaseKey(n), QString()).isEmpty() ? 0 : 1;
            }
            if (sections.size() != hosts || databases != 2 * hosts)
                qFatal("%lld entries listed, %d databases", static_cast<long long>(sections.size()),
                       databases);
        }
        const double tree = seconds(timer);

        HostProfile profile;
        profile.entryName = u"新規"_s;
        profile.section = u"MySQL"_s;
        profile.hostName = u"db-new"_s;
        profile.userName = u"admin"_s;
        timer.restart();
        {
            HostProfileFile file(path, protector);
            WriteHostProfile(file, profile);
        }
        const double save = seconds(timer);

        timer.restart();
        HostProfileFile(path, protector).EraseSection(u"新規"_s);
        const double erase = seconds(timer);

        std::printf("%8d %8lld %12.3f %12.3f %10.3f %10.3f\n", hosts, static_cast<long long>(sections.size()),
                    listing, tree, save, erase);
        std::fflush(stdout);
    }
    return 0;
}
