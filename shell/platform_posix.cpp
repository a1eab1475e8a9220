#include "platform.hpp"

#include <unistd.h>

namespace tastora::shell {

QString currentUserTag() { return QString::number(::getuid()); }

QStandardPaths::StandardLocation configLocation() { return QStandardPaths::AppConfigLocation; }

bool runsAsRoot() { return ::geteuid() == 0; }

}  // namespace tastora::shell
