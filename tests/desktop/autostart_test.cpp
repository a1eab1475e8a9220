#include "autostart.hpp"

#include <QFile>
#include <QStandardPaths>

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

}  // namespace
}  // namespace tastora::shell
