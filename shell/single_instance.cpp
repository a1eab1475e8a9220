#include "single_instance.hpp"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include "platform.hpp"

namespace tastora::shell {
namespace {

constexpr int kConnectTimeoutMs = 1500;
constexpr int kLockTimeoutMs = 10000;
const QByteArray kShowMessage = "show\n";

// Asks a running instance to show its window; true when it acknowledged.
bool forwardShow(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(kShowMessage);
  if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
  // The reply proves a live listener rather than a socket file nobody serves any more.
  return socket.waitForReadyRead(kConnectTimeoutMs) && socket.readAll().startsWith("ok");
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

QString SingleInstance::socketPath() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath(QStringLiteral("tastora.sock"));
  return QDir(QDir::tempPath()).filePath(QStringLiteral("tastora-%1.sock").arg(currentUserTag()));
}

SingleInstance::Outcome SingleInstance::claim() {
  const QString path = socketPath();
  // Two simultaneous starts would both find no listener and both listen; the lock serialises
  // "look for a listener, else become it". A lock left by a crashed process is taken over.
  QLockFile lock(path + QStringLiteral(".lock"));
  lock.setStaleLockTime(kLockTimeoutMs);
  const bool locked = lock.tryLock(kLockTimeoutMs);

  if (forwardShow(path)) return Outcome::Forwarded;
  // Nobody answered: whatever socket file is left belongs to a crashed instance.
  QLocalServer::removeServer(path);
  const bool listening = server_.listen(path);
  if (locked) lock.unlock();
  return listening ? Outcome::Primary : Outcome::Unguarded;
}

void SingleInstance::onConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      if (socket->readLine().trimmed() != "show") return;
      socket->write("ok\n");
      socket->flush();
      emit showRequested();
    });
  }
}

}  // namespace tastora::shell
