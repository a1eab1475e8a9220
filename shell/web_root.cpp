#include "web_root.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tastora::shell {

QString findWebRoot() {
  const QString fromEnv = qEnvironmentVariable("TASTORA_WEB_ROOT");
  if (!fromEnv.isEmpty()) return QFileInfo(fromEnv).absoluteFilePath();
  const QString packaged = QCoreApplication::applicationDirPath() + QStringLiteral("/ui");
  if (QFileInfo::exists(packaged + QStringLiteral("/index.html"))) return packaged;
  return QStringLiteral(TASTORA_SOURCE_WEB_ROOT);
}

}  // namespace tastora::shell
