/*
 * Turns the program's arguments into a request, and carries out the two requests that need real
 * work. ParseCommandLine reads only its arguments and touches neither files nor widgets.
 * RegisterHostCommand saves a host profile without a window, while ConnectAtStartup drives a
 * window that already exists through its own radio group and trees. Failures come back as exit
 * codes, a refused request or an error string; nothing here ends the process.
 */
#include "CommandLine.h"

#include "Blank.h"
#include "CorvaneError.h"
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "RadioGroup.h"
#include "ServerKind.h"
#include "Version.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextStream>
#include <QTreeWidget>
#include <array>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Also the index of the first optional DATABASE argument.
constexpr int RegisterFixedArguments = 4; // KIND ENTRY HOST USER

QString registerUsage() {
    return u"usage: corvane %1 KIND ENTRY HOST USER [DATABASE...] (KIND: MySQL or FireBird; "
           "at most %2 databases; the password is read from the first line of standard input)"_s
               .arg(RegisterHostOption)
               .arg(HostProfileKeys::DatabaseCount);
}

// Selects the node and double-clicks it the user's way, through the window's
// own handler of the tree.
void doubleClick(QTreeWidget &tree, QTreeWidgetItem *node) {
    tree.setCurrentItem(node);
    QWidget *viewport = tree.viewport();
    const QPointF at = tree.visualItemRect(node).center();
    // visualItemRect gives viewport coordinates, so the event is built for the viewport and sent
    // there, not to the tree itself.
    QMouseEvent click(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, unlike postEvent; ConnectAtStartup relies on this when
    // it searches the tables right after the click on the database.
    QApplication::sendEvent(viewport, &click);
}

} // namespace

int RegisterHostCommand(const QStringList &arguments, QTextStream &input, QTextStream &errors,
                        const QString &profileDir) {
    // The upper bound also protects the copy into the fixed database slots below.
    if (arguments.size() < RegisterFixedArguments ||
        arguments.size() > RegisterFixedArguments + HostProfileKeys::DatabaseCount) {
        errors << registerUsage() << Qt::endl;
        return 2;
    }
    const std::optional<ServerKind> kind = serverKindFromText(arguments.at(0));
    if (!kind) {
        errors << u"corvane: unknown server kind '%1'"_s.arg(arguments.at(0)) << Qt::endl
               << registerUsage() << Qt::endl;
        return 2;
    }

    HostProfile profile;
    profile.entryName = arguments.at(1);
    // The section comes from the parsed kind, not from the typed text, and later selects the
    // profile file.
    profile.section = serverKindText(*kind);
    profile.hostName = arguments.at(2);
    profile.userName = arguments.at(3);
    // readLine drops the line ending; at the end of the input it gives a null string, which then
    // goes through the password check below.
    profile.passWord = input.readLine();
    // Argument 4 fills slot 0, argument 5 slot 1, and so on; slots without an argument keep their
    // defaults.
    for (qsizetype i = RegisterFixedArguments; i < arguments.size(); ++i)
        profile.databases.at(static_cast<std::size_t>(i - RegisterFixedArguments)) = arguments.at(i);

    // The dialog's checks, with its words: what it would refuse is refused here.
    const std::array<std::pair<const QString *, QString>, 4> required{{
        {&profile.entryName, u"エントリー名を入力してください"_s},
        {&profile.hostName, u"ホストを入力してください"_s},
        {&profile.userName, u"ユーザー名を入力してください"_s},
        {&profile.passWord, u"パスワードを入力してください"_s},
    }};
    // The first blank value in the array's order decides the message. These refusals return 1, not
    // 2, because the usage itself was right.
    for (const auto &[value, message] : required) {
        if (IsBlank(*value)) {
            errors << u"corvane: "_s << message << Qt::endl;
            return 1;
        }
    }
    if (const auto problem = CheckHostProfile(profile)) {
        errors << u"corvane: "_s << problem->message << Qt::endl;
        return 1;
    }

    try {
        HostProfileFile file(HostProfileFile::PathFor(profileDir, profile.section));
        WriteHostProfile(file, profile);
    } catch (const CorvaneError &error) {
        errors << u"corvane: "_s << error.text() << Qt::endl;
        return 1;
    }
    return 0;
}

// A leading register option ends the parsing at once: the words after it are left to
// RegisterHostCommand, which counts and checks them itself. Otherwise the arguments are read left
// to right and the first help, version or error decides, so "--help --bogus" shows the help but
// "--bogus --help" is refused.
CommandLineRequest ParseCommandLine(const QStringList &arguments) {
    CommandLineRequest request;
    if (!arguments.isEmpty() && arguments.first() == RegisterHostOption) {
        request.action = CommandLineRequest::Action::RegisterHost;
        return request;
    }
    // A fresh request: nothing read before the refusal is kept.
    const auto refuse = [](const QString &error) {
        CommandLineRequest refused;
        refused.action = CommandLineRequest::Action::Refuse;
        refused.error = error;
        return refused;
    };
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString &argument = arguments.at(at);
        if (argument == HelpOption || argument == ShortHelpOption) {
            request.action = CommandLineRequest::Action::Help;
            return request;
        }
        if (argument == VersionOption) {
            request.action = CommandLineRequest::Action::Version;
            return request;
        }
        if (argument == ConnectOption) {
            if (request.connection)
                return refuse(u"corvane: %1 given twice"_s.arg(ConnectOption));
            // With the option at index 0 the three values sit at 1 to 3, so at least 4 arguments
            // are needed.
            if (arguments.size() < at + 4)
                return refuse(u"usage: corvane %1 KIND ENTRY DATABASE [TABLE]"_s.arg(ConnectOption));
            StartupConnection connection{
                arguments.at(at + 1), arguments.at(at + 2), arguments.at(at + 3), {}};
            // Leaves the index on the last word used, as the loop adds one more: from 0 it goes to
            // 3, or to 4 with a table.
            at += 3;
            // The table is optional; an option after the database is not one.
            if (at + 1 < arguments.size() && !arguments.at(at + 1).startsWith(u'-')) {
                connection.table = arguments.at(at + 1);
                ++at;
            }
            request.connection = connection;
            continue;
        }
        // Reached only when the option is not the first argument, for example after a complete
        // connect option.
        if (argument == RegisterHostOption)
            return refuse(u"corvane: %1 must come first"_s.arg(RegisterHostOption));
        if (argument.startsWith(u'-'))
            return refuse(u"corvane: unknown option '%1'"_s.arg(argument));
        return refuse(u"corvane: unexpected argument '%1'"_s.arg(argument));
    }
    return request;
}

// The four-argument call fills %1 to %4 in one pass; each later call fills the lowest marker left,
// %5 and then %6. New markers must keep that order.
QString HelpText() {
    return u"Usage: corvane [%1 KIND ENTRY DATABASE [TABLE]]\n"
           "       corvane %2 KIND ENTRY HOST USER [DATABASE...]\n"
           "       corvane %3 | %4\n"
           "\n"
           "Corvane, a database manager for MySQL/MariaDB and Firebird servers.\n"
           "\n"
           "  %1 KIND ENTRY DATABASE [TABLE]\n"
           "        open the window connected to DATABASE of the registered host ENTRY\n"
           "        (KIND: MySQL or FireBird) and open TABLE in it when given\n"
           "  %2 KIND ENTRY HOST USER [DATABASE...]\n"
           "        register a host without opening a window, as the registration\n"
           "        dialog saves it: the password is the first line of standard input;\n"
           "        an entry of that name is replaced; at most %5 databases\n"
           "  %6, %3     show this help and exit\n"
           "  %4      show the version and exit\n"
           "\n"
           "Registered hosts are kept in corvane_MySQL.ini and corvane_FireBird.ini\n"
           "beside the program when its folder is writable or already holds them,\n"
           "otherwise in $XDG_CONFIG_HOME/corvane/ (by default ~/.config/corvane/).\n"_s
               .arg(ConnectOption, RegisterHostOption, HelpOption, VersionOption)
               .arg(HostProfileKeys::DatabaseCount)
               .arg(ShortHelpOption);
}

QString VersionLine() {
    return u"Corvane "_s + FileVersionText().value_or(QString());
}

QString HelpHint() {
    return u"Try 'corvane %1' for more information."_s.arg(HelpOption);
}

// Writes to the error string only when it returns false. True means that the nodes were found and
// double-clicked.
bool ConnectAtStartup(TCorvaneF00 &window, const StartupConnection &connection, QString *error) {
    int item = -1;
    for (int i = 0; i < window.Rg_Select->count(); ++i) {
        if (window.Rg_Select->itemText(i) == connection.kind)
            item = i;
    }
    if (item < 0) {
        *error = u"unknown server kind '%1'"_s.arg(connection.kind);
        return false;
    }
    // Must come before the search below, which reads the host tree as it stands after this choice.
    window.Rg_Select->setItemIndex(item);

    // Both loops stop at the first match. If an entry of the right name lacks the database, the
    // search goes on to the next entry of that name.
    QTreeWidgetItem *node = nullptr;
    for (int i = 0; i < window.Tr_host->topLevelItemCount() && !node; ++i) {
        QTreeWidgetItem *host = window.Tr_host->topLevelItem(i);
        if (host->text(0) != connection.entry)
            continue;
        for (int j = 0; j < host->childCount() && !node; ++j) {
            if (host->child(j)->text(0) == connection.database)
                node = host->child(j);
        }
    }
    if (!node) {
        *error = u"no database '%1' under '%2'"_s.arg(connection.database, connection.entry);
        return false;
    }
    doubleClick(*window.Tr_host, node);
    if (connection.table.isEmpty())
        return true;

    // Without the recursive flag, findItems looks only at top-level rows, in the first column.
    const QList<QTreeWidgetItem *> tables = window.Tr_tables->findItems(connection.table, Qt::MatchExactly);
    if (tables.isEmpty()) {
        *error = u"no table '%1' in '%2'"_s.arg(connection.table, connection.database);
        return false;
    }
    doubleClick(*window.Tr_tables, tables.first());
    return true;
}

} // namespace corvane
