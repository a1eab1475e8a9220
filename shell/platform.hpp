#pragma once

#include <QStandardPaths>
#include <QString>

namespace tastora::shell {

// Small differences between the platforms; one implementation file per platform, chosen by the build.

// Names the current user in per-user paths such as the single-instance socket.
QString currentUserTag();

// Where the everyday configuration lives: the roaming application-data folder on Windows (Qt's
// config location there is the local one), the XDG config folder elsewhere.
QStandardPaths::StandardLocation configLocation();

// True when the process runs with the superuser's rights (never on Windows, which has no such user).
bool runsAsRoot();

}  // namespace tastora::shell
