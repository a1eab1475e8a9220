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

// Why `folder` is no place for the user's private files: missing, a link, not a folder, another
// user's, or open to others. Nothing when it is a folder of this user that only this user can
// enter (always nothing on Windows, whose per-user places are private by their access lists).
std::optional<std::string> privateFolderProblem(const QString& folder);

// Creates `folder` (not its parents) so that only this user can enter it; an existing one is left
// as it is, for privateFolderProblem to judge.
void createPrivateFolder(const QString& folder);

// The user's own folder in the shared temporary folder, for what would live in the runtime folder
// when the session has none.
QString fallbackRuntimeFolder();

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsCurrentUser(qintptr socketDescriptor);

// True when the process runs with the superuser's rights (never on Windows, which has no such user).
bool runsAsRoot();

// Why the windowing system cannot be reached, found out before Qt tries (Qt aborts when it cannot
// open its platform). Nothing when nothing speaks against a start; Qt may still fail then.
// `args` are the program's arguments, for Qt's own -platform and -display options.
std::optional<std::string> displayProblem(const std::vector<std::string>& args);

}  // namespace tastora::shell
