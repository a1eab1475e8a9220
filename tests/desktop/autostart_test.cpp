#include "autostart.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tastora::shell {
namespace {

TEST(DesktopExecLine, QuotesAndEscapesPathsThatNeedIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/tastora", "/usr/bin/tastora --minimized"},
      {"/opt/tastora-1.0/tastora", "/opt/tastora-1.0/tastora --minimized"},
      {"/home/ä b/tastora", R"("/home/ä b/tastora" --minimized)"},
      {"/home/a\"b/tastora", R"("/home/a\\"b/tastora" --minimized)"},
      {"/home/$HOME/`x`", R"("/home/\\$HOME/\\`x\\`" --minimized)"},
      {"/home/a\\b/tastora", R"("/home/a\\\\b/tastora" --minimized)"},
      {"/home/100%/tastora", R"("/home/100%%/tastora" --minimized)"},
      {"/home/100%x", R"("/home/100%%x" --minimized)"},
  };
  for (const auto& [path, line] : cases) {
    EXPECT_EQ(desktopExecLine(QString::fromUtf8(path)).toStdString(), line) << path;
  }
}

TEST(StartWithLogin, WritesTheEntryAndRemovesItAgain) {
  const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                       QStringLiteral("/autostart/tastora.desktop");
  ASSERT_TRUE(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << file.toStdString();

  EXPECT_FALSE(setStartWithLogin(false, QStringLiteral("/opt/t/tastora")).has_value());  // nothing to remove
  ASSERT_FALSE(setStartWithLogin(true, QStringLiteral("/opt/t/tastora")).has_value());
  QFile entry(file);
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  entry.close();
  EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/opt/t/tastora --minimized\n")));

  // Enabling twice rewrites, it does not append.
  ASSERT_FALSE(setStartWithLogin(true, QStringLiteral("/opt/t/tastora")).has_value());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(entry.readAll()), text);
  entry.close();

  ASSERT_FALSE(setStartWithLogin(false, QStringLiteral("/opt/t/tastora")).has_value());
  EXPECT_FALSE(QFile::exists(file));
}

// An installed program registers itself by name; a copy anywhere else (a build under /tmp that
// may be deleted and replaced by someone else's file) refuses, saying why.
TEST(StartWithLogin, OnlyTheInstalledProgramRegistersAndByItsName) {
  QTemporaryDir dir;
  const QString installed = dir.path() + QStringLiteral("/usr/bin/tastora");
  const QString elsewhere = dir.path() + QStringLiteral("/build-app/shell/tastora");
  for (const QString& program : {installed, elsewhere}) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).absolutePath()));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QFile::link(installed, dir.path() + QStringLiteral("/verweis")));

  EXPECT_EQ(loginCommand(false, installed), QStringLiteral("tastora"));
  EXPECT_EQ(desktopExecLine(loginCommand(false, installed)), QStringLiteral("tastora --minimized"));
  EXPECT_EQ(startWithLoginRefusal(false, installed, installed), std::nullopt);
  EXPECT_EQ(startWithLoginRefusal(false, dir.path() + QStringLiteral("/verweis"), installed), std::nullopt);
  const auto refusal = startWithLoginRefusal(false, elsewhere, installed);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_TRUE(refusal->startsWith(QStringLiteral("Beim Anmelden starten geht nur mit dem installierten Programm")))
      << refusal->toStdString();
  // Nothing installed at all: no copy may register either.
  EXPECT_TRUE(startWithLoginRefusal(false, elsewhere, dir.path() + QStringLiteral("/fehlt/tastora")).has_value());

  // A test build registers whatever it is, so the tests can run it from its build folder.
  EXPECT_EQ(loginCommand(true, elsewhere), elsewhere);
  EXPECT_EQ(startWithLoginRefusal(true, elsewhere, installed), std::nullopt);
}

}  // namespace
}  // namespace tastora::shell
