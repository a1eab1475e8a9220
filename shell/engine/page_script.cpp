#include "page_script.hpp"

#include "app_scheme.hpp"

#include <QFile>

namespace tastora::shell {
namespace {

QString readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QString pageBridgeScript(BridgeAccess access, const QUrl& bridgeUrl) {
  const QString channel = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  const QString adapter = readResource(QStringLiteral(":/tastora/page_bridge.js"));
  if (channel.isEmpty() || adapter.isEmpty()) return {};
  const QString commands = access == BridgeAccess::CommandsAndEvents ? QStringLiteral("true") : QStringLiteral("false");
  // One function scope keeps QWebChannel itself out of the page's globals. The program also takes
  // the channel away from other documents; the check here keeps the script quiet in them.
  const QString address = bridgeUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
  QString addresses = QLatin1Char('\'') + address + QLatin1Char('\'');
  // A folder's address serves its index page.
  if (address.endsWith(QLatin1Char('/') + QLatin1String(kIndexPage))) {
    addresses +=
        QStringLiteral(", '") + address.chopped(static_cast<qsizetype>(qstrlen(kIndexPage))) + QLatin1Char('\'');
  }
  const QString onlyIn =
      QStringLiteral("if (![%1].includes(location.protocol + '//' + location.host + location.pathname)) return;\n")
          .arg(addresses);
  return QStringLiteral("(function () {\n") + onlyIn + QStringLiteral("const commandsAllowed = ") + commands +
         QStringLiteral(";\n") + channel + QStringLiteral("\n") + adapter + QStringLiteral("\n})();\n");
}

}  // namespace tastora::shell
