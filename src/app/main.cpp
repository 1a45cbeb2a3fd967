#include "CorvaneApplication.h"
#include "CorvaneError.h"
#include "DefaultErrorHandler.h"
#include "HostDialog.h"
#include "HostProfileFile.h"
#include "MainWindow.h"
#include "QtUserPrompts.h"
#include "Version.h"

using namespace corvane;

int main(int argc, char *argv[])
{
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
    if (versionError) {
        prompts.applicationError(DefaultErrorText(*versionError));
        return 1;
    }

    TCorvaneF00 mainWindow(prompts, ExecutableDirectory());
    // One registration dialog exists from start-up on and stays hidden; each
    // register or modify command shows a fresh one of its own.
    TCorvaneF01 registrationDialog(
        prompts, ExecutableDirectory(), [&prompts](const std::function<void()> &handler) { RunHandler(prompts, handler); },
        &mainWindow);
    mainWindow.show();
    return app.exec();
}
