#include "web_root.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tastora::shell {
namespace {

// A machine with a checkout (build folder and page build) and an installed copy under /usr.
class PagesFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* sub : {"src/ui/dist", "src/build-app/shell", "usr/bin", "usr/share/tastora"}) {
      ASSERT_TRUE(QDir(dir_.path()).mkpath(QString::fromLatin1(sub)));
    }
    ASSERT_TRUE(QFile::link(path("src/build-app/shell"), path("linked-build")));
  }

  QString path(const char* relative) const { return QDir(dir_.path()).filePath(QString::fromLatin1(relative)); }

  WebRootPlaces places(const QString& programDir, const QString& fromEnvironment = {}) const {
    return {fromEnvironment, programDir, path("src/build-app/shell"), path("src/ui/dist"),
            QStringLiteral("../share/tastora")};
  }

  QTemporaryDir dir_;
};

TEST_F(PagesFolderTest, BuildFolderServesThePageBuildAndEveryOtherPlaceTheInstalledPages) {
  EXPECT_EQ(chooseWebRoot(places(path("src/build-app/shell"))), path("src/ui/dist"));
  // Through a link the build folder is still the build folder.
  EXPECT_EQ(chooseWebRoot(places(path("linked-build"))), path("src/ui/dist"));
  // An installed copy never reaches into the checkout that sits on the same machine.
  EXPECT_EQ(chooseWebRoot(places(path("usr/bin"))), path("usr/share/tastora"));
  // Even when nothing is installed there: serving nothing beats serving a stray build tree.
  EXPECT_EQ(chooseWebRoot(places(path("opt/tastora/bin"))), path("opt/tastora/share/tastora"));
}

TEST_F(PagesFolderTest, EnvironmentSettingWinsEverywhere) {
  EXPECT_EQ(chooseWebRoot(places(path("usr/bin"), path("src/ui/dist"))), path("src/ui/dist"));
  EXPECT_EQ(chooseWebRoot(places(path("src/build-app/shell"), path("usr/share/tastora"))), path("usr/share/tastora"));
  // A relative setting is taken from the working folder, once, at start.
  EXPECT_EQ(chooseWebRoot(places(path("usr/bin"), QStringLiteral("seiten"))),
            QDir::current().absoluteFilePath(QStringLiteral("seiten")));
}

// The same rule for the engine's module: beside the executable in its build folder, in the private
// library folder relative to the executable anywhere else.
TEST_F(PagesFolderTest, BuildFolderLoadsTheModuleBuiltBesideItAndEveryOtherPlaceTheInstalledOne) {
  const auto module = [this](const char* programDir) {
    return chooseEngineModule({path(programDir), path("src/build-app/shell"), QStringLiteral("../lib/tastora"),
                               QStringLiteral("tastora-engine.so")});
  };
  EXPECT_EQ(module("src/build-app/shell"), path("src/build-app/shell/tastora-engine.so"));
  EXPECT_EQ(module("linked-build"), path("linked-build/tastora-engine.so"));
  EXPECT_EQ(module("usr/bin"), path("usr/lib/tastora/tastora-engine.so"));
  EXPECT_EQ(module("opt/tastora/bin"), path("opt/tastora/lib/tastora/tastora-engine.so"));
}

}  // namespace
}  // namespace tastora::shell
