#pragma once

#include <QStandardPaths>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tastora::shell {

// Small differences between the platforms; one implementation file per platform, chosen by the build.

// Names the current user in per-user paths such as the single-instance socket.
QString currentUserTag();

// Where the everyday configuration lives: the roaming application-data folder on Windows (Qt's
// config location there is the local one), the XDG config folder elsewhere.
QStandardPaths::StandardLocation configLocation();

// True when the process runs with the superuser's rights (never on Windows, which has no such user).
bool runsAsRoot();

// Why the windowing system cannot be reached, found out before Qt tries (Qt aborts when it cannot
// open its platform). Nothing when nothing speaks against a start; Qt may still fail then.
// `args` are the program's arguments, for Qt's own -platform and -display options.
std::optional<std::string> displayProblem(const std::vector<std::string>& args);

}  // namespace tastora::shell
