#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every run works in folders of its own, so tests never touch the user's autostart entry or a
// running program's socket, and parallel runs do not meet.
int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toUtf8());
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
