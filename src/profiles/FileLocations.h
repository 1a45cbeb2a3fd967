#pragma once

#include <QString>
#include <functional>

namespace corvane {

// Whether the running user may create files in a folder.
using WritableCheck = std::function<bool(const QString &directory)>;

// access(2) with W_OK and X_OK: what the kernel would allow this user, a
// read-only mount included.
bool IsWritableDirectory(const QString &directory);

// $XDG_CONFIG_HOME/corvane/ (an unset or relative value counts as unset,
// which gives ~/.config/corvane/), with its trailing separator. Not created.
QString UserConfigDirectory();

// Where the host profile files live, with a trailing separator: beside the
// executable when that folder is writable or already holds a profile file,
// so a copy in a user's folder and existing files keep working; otherwise
// `configDir`, which an installed program's user can write to.
QString ProfileDirectory(const QString &executableDir, const QString &configDir,
                         const WritableCheck &writable = IsWritableDirectory);

// Makes `directory` and the folders above it that are missing, each only for
// its user (0700, as the XDG rules ask for). False when it is not there after.
bool MakeUserDirectory(const QString &directory);

// ProfileDirectory for the running program and user; the user's folder is
// made when it is the one, so the first save can go there.
QString CurrentProfileDirectory();

// The folder an installed program keeps its data in (the workbook template),
// found from the executable's folder the way the install rules lay it out, so
// an installation under any prefix finds its own. Trailing separator.
QString InstalledDataDirectory(const QString &executableDir);

// The workbook template: beside the executable when it is there (a user's own
// template wins), else in the installed data folder. The path beside the
// executable when neither exists, for the message that names it.
QString TemplatePath(const QString &executableDir, const QString &dataDir);

} // namespace corvane
