#include "CommandLine.h"
#include "CorvaneApplication.h"
#include "CorvaneError.h"
#include "DefaultErrorHandler.h"
#include "FileLocations.h"
#include "HostDialog.h"
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "QtUserPrompts.h"
#include "SqlConnection.h"
#include "TerminationSignals.h"
#include "Version.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

using namespace corvane;
using namespace Qt::StringLiterals;

namespace {

// The command-line mode: no window, no display needed.
int registerHost(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(u"Corvane"_s);
    app.setOrganizationName(u"Corvane"_s);
    QTextStream input(stdin);
    QTextStream errors(stderr);
    return RegisterHostCommand(app.arguments().mid(2), input, errors, CurrentProfileDirectory());
}

QStringList argumentsOf(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[]) {
    // Before the application object, which would need a display.
    const CommandLineRequest request = ParseCommandLine(argumentsOf(argc, argv));
    switch (request.action) {
    case CommandLineRequest::Action::Help:
        QTextStream(stdout) << HelpText();
        return 0;
    case CommandLineRequest::Action::Version:
        QTextStream(stdout) << VersionLine() << Qt::endl;
        return 0;
    case CommandLineRequest::Action::Refuse:
        QTextStream(stderr) << request.error << Qt::endl << HelpHint() << Qt::endl;
        return 2;
    case CommandLineRequest::Action::RegisterHost:
        SqlConnection::prepareProcess();
        return registerHost(argc, argv);
    case CommandLineRequest::Action::Run:
        break;
    }

    SqlConnection::prepareProcess();
    // Before any thread starts, so that every thread inherits the blocked set.
    TerminationSignals::block();

    QtUserPrompts prompts;

    // The version is read before anything else; a malformed one ends start-up
    // once there is an application to show the error with.
    std::optional<QString> versionError;
    try {
        ReadFileVersion(ProgramVersion);
    } catch (const CorvaneError &error) {
        versionError = error.text();
    }

    CorvaneApplication app(argc, argv, prompts);
    QTranslator qtTranslator;
    if (LoadQtTranslations(qtTranslator, QLocale()))
        QCoreApplication::installTranslator(&qtTranslator);
    if (versionError) {
        prompts.applicationError(DefaultErrorText(*versionError));
        return 1;
    }

    const QString profileDir = CurrentProfileDirectory();
    TCorvaneF00 mainWindow(prompts, TCorvaneF00::Folders{profileDir, ExecutableDirectory(),
                                                         InstalledDataDirectory(ExecutableDirectory()),
                                                         WindowSettingsPath()});
    // One registration dialog exists from start-up on and stays hidden; each
    // register or modify command shows a fresh one of its own.
    TCorvaneF01 registrationDialog(
        prompts, profileDir,
        [&prompts](const std::function<void()> &handler) { RunHandler(prompts, handler); }, &mainWindow);

    // SIGTERM and SIGINT end the program as a kill would for what is not yet
    // committed, but cleanly: every event loop (a box that is open included)
    // is left, and the data sets and the connection are closed below.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app,
                     [](int signal) { QCoreApplication::exit(128 + signal); });

    const std::optional<StartupConnection> &startupConnection = request.connection;
    mainWindow.show();
    if (startupConnection) {
        QTimer::singleShot(0, &mainWindow, [&mainWindow, &startupConnection] {
            QString error;
            if (!ConnectAtStartup(mainWindow, *startupConnection, &error))
                QTextStream(stderr) << u"corvane: "_s << error << Qt::endl;
        });
    }
    const int code = app.exec();
    mainWindow.CloseDataSets();
    return code;
}
