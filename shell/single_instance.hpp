#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace tastora::shell {

// One program per user: the first start listens on a local socket, a later start asks it to show
// the trainer and ends. Checked before the web engine starts, so a second start stays cheap.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  enum class Outcome { Primary, Forwarded, Unguarded };

  explicit SingleInstance(QObject* parent = nullptr);

  // Full socket path: in $XDG_RUNTIME_DIR (private to the user) or, failing that, a per-user name
  // in the temporary folder.
  static QString socketPath();

  // Primary: this process now owns the socket. Forwarded: another instance got "show".
  // Unguarded: neither worked (no socket possible); the program then runs without the guard.
  Outcome claim();

 signals:
  void showRequested();

 private:
  void onConnection();
  QLocalServer server_;
};

}  // namespace tastora::shell
