#include "autostart.hpp"

#include <QDir>
#include <QSettings>

namespace tastora::shell {
namespace {

// The per-user Run key: Windows starts every command listed there at the user's login.
const QString kRunKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValueName = QStringLiteral("Tastora");

QString settingsError(QSettings::Status status) {
  return status == QSettings::AccessError ? QStringLiteral("Zugriff auf die Registrierung verweigert")
                                          : QStringLiteral("Registrierung konnte nicht geschrieben werden");
}

}  // namespace

QString desktopExecLine(const QString& executable) {
  // Desktop entries do not exist here; the Run value uses the same argument instead.
  return QLatin1Char('"') + QDir::toNativeSeparators(executable) + QStringLiteral("\" --minimized");
}

std::optional<QString> setStartWithLogin(bool enabled, const QString& executable) {
  QSettings run(kRunKey, QSettings::NativeFormat);
  if (enabled) {
    run.setValue(kValueName, desktopExecLine(executable));
  } else {
    run.remove(kValueName);
  }
  run.sync();
  if (run.status() != QSettings::NoError) return settingsError(run.status());
  return std::nullopt;
}

}  // namespace tastora::shell
