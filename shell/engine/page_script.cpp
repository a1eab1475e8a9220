#include "page_script.hpp"

#include <QFile>

namespace tastora::shell {
namespace {

QString readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QString pageBridgeScript(BridgeAccess access) {
  const QString channel = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  const QString adapter = readResource(QStringLiteral(":/tastora/page_bridge.js"));
  if (channel.isEmpty() || adapter.isEmpty()) return {};
  const QString commands = access == BridgeAccess::CommandsAndEvents ? QStringLiteral("true") : QStringLiteral("false");
  // One function scope keeps QWebChannel itself out of the page's globals.
  return QStringLiteral("(function () {\nconst commandsAllowed = ") + commands + QStringLiteral(";\n") + channel +
         QStringLiteral("\n") + adapter + QStringLiteral("\n})();\n");
}

}  // namespace tastora::shell
