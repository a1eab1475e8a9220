#include "platform.hpp"

#include <QtGlobal>

namespace tastora::shell {

QString currentUserTag() { return qEnvironmentVariable("USERNAME", QStringLiteral("user")); }

QStandardPaths::StandardLocation configLocation() { return QStandardPaths::AppDataLocation; }

bool runsAsRoot() { return false; }

}  // namespace tastora::shell
