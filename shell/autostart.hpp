#pragma once

#include <QString>

#include <optional>

namespace tastora::shell {

// Registers (or removes) the start of `executable --minimized` with the user's login.
// Returns the error text when the change failed. One implementation per platform, chosen by the build.
std::optional<QString> setStartWithLogin(bool enabled, const QString& executable);

// Freedesktop systems only: the Exec= value of a desktop entry that starts `executable` with
// "--minimized", quoted where the path needs it, with the escapes desktop entries require.
QString desktopExecLine(const QString& executable);

}  // namespace tastora::shell
