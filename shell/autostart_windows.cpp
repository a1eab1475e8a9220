#include "autostart.hpp"

#include <QDir>
#include <QSettings>

namespace tastora::shell {
namespace {

// The per-user Run key: Windows starts every command listed there at the user's login.
constexpr char kRunKey[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kValueName[] = "Tastora";

QString settingsError(QSettings::Status status) {
  return status == QSettings::AccessError ? QStringLiteral("Zugriff auf die Registrierung verweigert")
                                          : QStringLiteral("Registrierung konnte nicht geschrieben werden");
}

// The command line Windows runs: the quoted program path (it may contain blanks) and the flag.
QString runCommand(const QString& executable) {
  return QLatin1Char('"') + QDir::toNativeSeparators(executable) + QStringLiteral("\" --minimized");
}

}  // namespace

// The Run key takes a full path; the program is wherever its installer put it.
QString loginCommand(bool, const QString& executable) { return executable; }

std::optional<QString> startWithLoginRefusal(bool, const QString&, const QString&) { return std::nullopt; }

std::optional<QString> setStartWithLogin(bool enabled, const QString& executable) {
  QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
  if (enabled) {
    run.setValue(QString::fromLatin1(kValueName), runCommand(executable));
  } else {
    run.remove(QString::fromLatin1(kValueName));
  }
  run.sync();
  if (run.status() != QSettings::NoError) return settingsError(run.status());
  return std::nullopt;
}

}  // namespace tastora::shell
