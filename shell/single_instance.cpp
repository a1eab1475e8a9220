#include "single_instance.hpp"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include "platform.hpp"

#include <cstdio>

namespace tastora::shell {
namespace {

constexpr int kConnectTimeoutMs = 1500;
constexpr int kLockTimeoutMs = 10000;
const QByteArray kShowMessage = "show\n";

}  // namespace

bool SingleInstance::askToShow(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  // Another user's "ok" would end every start of this user's program.
  if (!peerIsCurrentUser(socket.socketDescriptor())) return false;
  socket.write(kShowMessage);
  if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
  // The reply proves a live listener rather than a socket file nobody serves any more.
  return socket.waitForReadyRead(kConnectTimeoutMs) && socket.readAll().startsWith("ok");
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

QString SingleInstance::socketFolder(const QString& runtimeFolder, const QString& fallbackFolder) {
  if (!runtimeFolder.isEmpty() && QDir::isAbsolutePath(runtimeFolder) && !privateFolderProblem(runtimeFolder)) {
    return runtimeFolder;
  }
  if (fallbackFolder.isEmpty()) return {};
  createPrivateFolder(fallbackFolder);
  if (auto problem = privateFolderProblem(fallbackFolder)) {
    std::fprintf(stderr, "Tastora: der Ordner %s %s; ein zweiter Start wird nicht erkannt.\n",
                 QFile::encodeName(fallbackFolder).constData(), problem->c_str());
    std::fflush(stderr);
    return {};
  }
  return fallbackFolder;
}

QString SingleInstance::socketPath() {
#ifdef Q_OS_WIN
  // A pipe name, not a file: Windows keeps each session's pipes apart.
  return QStringLiteral("tastora-%1.sock").arg(currentUserTag());
#else
  const QString folder = socketFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), fallbackRuntimeFolder());
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("tastora.sock"));
#endif
}

SingleInstance::Outcome SingleInstance::claim() {
  const QString path = socketPath();
  if (path.isEmpty()) return Outcome::Unguarded;
  // Two simultaneous starts would both find no listener and both listen; the lock serialises
  // "look for a listener, else become it". A lock left by a crashed process is taken over.
  QLockFile lock(path + QStringLiteral(".lock"));
  lock.setStaleLockTime(kLockTimeoutMs);
  const bool locked = lock.tryLock(kLockTimeoutMs);

  if (askToShow(path)) return Outcome::Forwarded;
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
