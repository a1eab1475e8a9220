#include "platform.hpp"

#include <QtGlobal>

namespace tastora::shell {

QString currentUserTag() { return qEnvironmentVariable("USERNAME", QStringLiteral("user")); }

QStandardPaths::StandardLocation configLocation() { return QStandardPaths::AppDataLocation; }

bool runsAsRoot() { return false; }

// The Windows desktop is there whenever a user session runs the program.
std::optional<std::string> displayProblem(const std::vector<std::string>&) { return std::nullopt; }

}  // namespace tastora::shell
