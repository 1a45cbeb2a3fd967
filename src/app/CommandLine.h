#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

namespace corvane {

class TCorvaneF00;

// Registers a host from the command line, for scripts (the demo set-up):
//   corvane --register-host KIND ENTRY HOST USER [DATABASE...]
// KIND is "MySQL" or "FireBird"; at most ten databases; the password is the
// first line of `input`, so it never shows in a process list. The entry goes
// into the kind's profile file in `profileDir` exactly as the registration
// dialog saves it (password protected, the same checks first); an entry of
// that name is replaced, the others stay. Messages go to `errors`. Returns
// the process exit code: 0 saved, 1 refused or not written, 2 wrong usage.
int RegisterHostCommand(const QStringList &arguments, QTextStream &input, QTextStream &errors,
                        const QString &profileDir);

inline constexpr QLatin1StringView RegisterHostOption{"--register-host"};

// The database a start-up option asks to connect to, and a table to open in it:
//   corvane --connect KIND ENTRY DATABASE [TABLE]
struct StartupConnection {
    QString kind;
    QString entry;
    QString database;
    QString table; // empty: none
};

inline constexpr QLatin1StringView ConnectOption{"--connect"};

inline constexpr QLatin1StringView HelpOption{"--help"};
inline constexpr QLatin1StringView ShortHelpOption{"-h"};
inline constexpr QLatin1StringView VersionOption{"--version"};

// What the arguments after the program name ask for. Read before any
// application object exists, so that the help and the version need no display
// and a wrong command line opens no window.
struct CommandLineRequest {
    enum class Action {
        Run,          // the window, connected at start when `connection` says so
        RegisterHost, // RegisterHostCommand with the arguments after the option
        Help,         // HelpText() on standard output, exit 0
        Version,      // VersionLine() on standard output, exit 0
        Refuse,       // `error` and the help hint on standard error, exit 2
    };
    Action action = Action::Run;
    std::optional<StartupConnection> connection;
    QString error; // one line
};

CommandLineRequest ParseCommandLine(const QStringList &arguments);

// Every option with what it does, and where the files live.
QString HelpText();
// "Corvane" and the build's version text.
QString VersionLine();
// The line after a refusal that points to the help.
QString HelpHint();

// Does what the user does to connect: chooses the kind, selects the database
// under the entry in the host tree and double-clicks it, then the table in the
// table tree. False, with the reason, when the window has no such node.
bool ConnectAtStartup(TCorvaneF00 &window, const StartupConnection &connection, QString *error);

} // namespace corvane
