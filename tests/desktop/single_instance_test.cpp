#include "single_instance.hpp"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tastora::shell {
namespace {

TEST(SingleInstance, SocketLivesInTheUsersRuntimeFolder) {
  QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
  EXPECT_EQ(SingleInstance::socketPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tastora.sock"));
}

TEST(SingleInstance, ReplacesAStaleSocketAndAnswersShowRequests) {
  QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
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

}  // namespace
}  // namespace tastora::shell
