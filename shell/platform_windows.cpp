#include "platform.hpp"

#include <QtGlobal>

namespace tastora::shell {

QString currentUserTag() { return qEnvironmentVariable("USERNAME", QStringLiteral("user")); }

QStandardPaths::StandardLocation configLocation() { return QStandardPaths::AppDataLocation; }

bool runsAsRoot() { return false; }

// Local sockets are named pipes here, in a namespace of the session, not files in a folder.
std::optional<std::string> privateFolderProblem(const QString&) { return std::nullopt; }

void createPrivateFolder(const QString&) {}

QString fallbackRuntimeFolder() { return {}; }

// A pipe made with Qt's user-access option admits this user only.
bool peerIsCurrentUser(qintptr) { return true; }

// The Windows desktop is there whenever a user session runs the program.
std::optional<std::string> displayProblem(const std::vector<std::string>&) { return std::nullopt; }

}  // namespace tastora::shell
