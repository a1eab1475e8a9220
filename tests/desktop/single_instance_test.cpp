#include "single_instance.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

namespace tastora::shell {
namespace {

TEST(SingleInstance, SocketLivesInTheUsersRuntimeFolder) {
  EXPECT_EQ(SingleInstance::socketPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tastora.sock"));
}

TEST(SingleInstance, ReplacesAStaleSocketAndAnswersShowRequests) {
  // What a crashed instance leaves behind: a socket file nobody listens on.
  QFile stale(SingleInstance::socketPath());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();

  SingleInstance first;
  ASSERT_EQ(first.claim(), SingleInstance::Outcome::Primary);
  QSignalSpy shown(&first, &SingleInstance::showRequested);

  QLocalSocket second;
  second.connectToServer(SingleInstance::socketPath());
  ASSERT_TRUE(second.waitForConnected(2000));
  second.write("sh");  // a request may arrive in pieces
  second.flush();
  QCoreApplication::processEvents();
  second.write("ow\n");
  second.flush();
  ASSERT_TRUE(shown.wait(2000));
  EXPECT_EQ(shown.count(), 1);
  ASSERT_TRUE(second.waitForReadyRead(2000) || second.bytesAvailable() > 0);
  EXPECT_EQ(second.readAll(), QByteArray("ok\n"));
}

constexpr uid_t kNobody = 65534;

// The socket goes only where nobody else can listen in the program's place: a runtime folder of
// this user that is closed to others, else this user's private folder in the temporary folder,
// else nowhere (the program then runs without the guard).
TEST(SingleInstance, SocketFolderMustBeThisUsersAndPrivate) {
  QTemporaryDir base;
  const auto at = [&base](const char* name) { return base.path() + QLatin1Char('/') + QLatin1String(name); };
  const auto folder = [&](const char* name, mode_t mode, bool foreign = false) {
    QString path = at(name);
    EXPECT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0);
    ::chmod(QFile::encodeName(path).constData(), mode);
    if (foreign) {
      EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    }
    return path;
  };
  const bool root = ::geteuid() == 0;
  const QString good = folder("laufzeit", 0700);
  const QString openToOthers = folder("offen", 0755);
  const QString fallback = at("tastora-ich");

  EXPECT_EQ(SingleInstance::socketFolder(good, fallback), good);
  EXPECT_EQ(SingleInstance::socketFolder(openToOthers, fallback), fallback);  // created on the way
  struct stat made {};
  ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u);
  EXPECT_EQ(SingleInstance::socketFolder({}, fallback), fallback);
  EXPECT_EQ(SingleInstance::socketFolder(QStringLiteral("relativ"), fallback), fallback);

  // What another user can set up in the shared temporary folder before this user's first start.
  ASSERT_TRUE(QFile::link(good, at("verweis")));
  EXPECT_EQ(SingleInstance::socketFolder({}, at("verweis")), QString());
  EXPECT_EQ(SingleInstance::socketFolder({}, folder("weit-offen", 0777)), QString());
  if (root) {
    const QString foreign = folder("fremd", 0700, true);
    EXPECT_EQ(SingleInstance::socketFolder(foreign, fallback), fallback);
    EXPECT_EQ(SingleInstance::socketFolder({}, foreign), QString());
  }
}

// A listener of another user that answers "ok" must not make this start end.
TEST(SingleInstance, AnswerOfAnotherUsersListenerDoesNotCount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  QTemporaryDir base;
  ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0777), 0);
  const QByteArray path = QFile::encodeName(base.path() + QStringLiteral("/fremd.sock"));

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user's process: listens, answers every request with "ok", until killed.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 4) != 0) {
      ::_exit(1);
    }
    ::chmod(path.constData(), 0777);
    (void)::write(ready[1], "x", 1);
    for (;;) {
      const int client = ::accept(server, nullptr, nullptr);
      char request[16];
      (void)::read(client, request, sizeof request);
      (void)::write(client, "ok\n", 3);
      ::close(client);
    }
  }
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);

  EXPECT_FALSE(SingleInstance::askToShow(QString::fromLocal8Bit(path)));

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  // The same answer from this user's own listener counts.
  QLocalServer own;
  own.setSocketOptions(QLocalServer::UserAccessOption);
  const QString ownPath = base.path() + QStringLiteral("/eigen.sock");
  ASSERT_TRUE(own.listen(ownPath));
  QObject::connect(&own, &QLocalServer::newConnection, [&own] {
    QLocalSocket* socket = own.nextPendingConnection();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
      socket->write("ok\n");
      socket->flush();
    });
  });
  std::atomic<bool> done{false};
  bool answered = false;
  std::thread asker([&] {
    answered = SingleInstance::askToShow(ownPath);
    done = true;
  });
  QElapsedTimer waited;
  waited.start();
  while (!done && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  asker.join();
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace tastora::shell
