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

  // Full socket path: in $XDG_RUNTIME_DIR when that is a folder only this user can enter, else in
  // this user's own private folder in the temporary folder (created when missing). Empty when
  // neither is private: anyone else could then answer in this program's place.
  static QString socketPath();
  // The folder for the socket, from the session's runtime folder (may be empty) and the fallback.
  static QString socketFolder(const QString& runtimeFolder, const QString& fallbackFolder);

  // Asks the instance listening at `path` to show its window; true only when one of this user
  // acknowledged.
  static bool askToShow(const QString& path);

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
