#pragma once

#include <QString>

#include <optional>

namespace tastora::shell {

// Registers (or removes) the start of `executable --minimized` with the user's login.
// Returns the error text when the change failed. One implementation per platform, chosen by the build.
std::optional<QString> setStartWithLogin(bool enabled, const QString& executable);

// What the login entry starts: the installed program by its name, so that the entry never names
// a folder that may be gone (or someone else's) by the next login; a test build names itself.
QString loginCommand(bool testBuild, const QString& executable);

// Why this program may not register itself for the login: only the installed program may (a test
// build anywhere, for the tests). The German text the page shows, or nothing.
std::optional<QString> startWithLoginRefusal(bool testBuild, const QString& executable,
                                             const QString& installedProgram);

// Freedesktop systems only: the Exec= value of a desktop entry that starts `executable` with
// "--minimized", quoted where the path needs it, with the escapes desktop entries require.
QString desktopExecLine(const QString& executable);

}  // namespace tastora::shell
