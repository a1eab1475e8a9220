#include "web_root.hpp"
#include "test_settings.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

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

  WebRootPlaces places(const QString& programDir, const QString& buildTreePages,
                       const QString& fromEnvironment = {}) const {
    return {fromEnvironment, programDir, buildTreePages, QStringLiteral("../share/tastora")};
  }

  QTemporaryDir dir_;
};

// Which pages a program serves is fixed when it is built, never guessed from the folder it runs in:
// a folder anybody can create must not make an installed program serve a build tree's pages.
TEST_F(PagesFolderTest, TestBuildServesItsPageBuildAndAnyOtherBuildTheInstalledPages) {
  EXPECT_EQ(chooseWebRoot(places(path("src/build/shell"), path("src/ui/dist"))), path("src/ui/dist"));
  EXPECT_EQ(chooseWebRoot(places(path("usr/bin"), path("src/ui/dist"))), path("src/ui/dist"));
  EXPECT_EQ(chooseWebRoot(places(path("usr/bin"), {})), path("usr/share/tastora"));
  // Started from the folder it was built in, it still serves only what is installed beside it.
  EXPECT_EQ(chooseWebRoot(places(path("src/build-app/shell"), {})), path("src/build-app/share/tastora"));
  EXPECT_EQ(chooseWebRoot(places(path("linked-build"), {})), path("share/tastora"));
}

TEST_F(PagesFolderTest, EnvironmentSettingWinsWhereItIsHonoured) {
  EXPECT_EQ(chooseWebRoot(places(path("usr/bin"), {}, path("src/ui/dist"))), path("src/ui/dist"));
  EXPECT_EQ(chooseWebRoot(places(path("src/build/shell"), path("src/ui/dist"), path("usr/share/tastora"))),
            path("usr/share/tastora"));
  // A relative setting is taken from the working folder, once, at start.
  EXPECT_EQ(chooseWebRoot(places(path("usr/bin"), {}, QStringLiteral("seiten"))),
            QDir::current().absoluteFilePath(QStringLiteral("seiten")));
}

TEST(TestSettings, ABuildNotForTestsNamesTheOnesItIgnoresOnce) {
  const auto set = [](std::initializer_list<const char*> names) {
    return [names](const char* name) {
      return std::any_of(names.begin(), names.end(), [name](const char* n) { return std::strcmp(n, name) == 0; });
    };
  };
  EXPECT_EQ(ignoredTestSettingsLine(false, set({})), std::nullopt);
  EXPECT_EQ(ignoredTestSettingsLine(true, set({"TASTORA_WEB_ROOT", "TASTORA_AUTO_CONFIRM"})), std::nullopt);
  EXPECT_EQ(ignoredTestSettingsLine(false, set({"TASTORA_AUTO_CONFIRM", "TASTORA_WEB_ROOT", "TASTORA_GPU"})),
            "Tastora: diese Testeinstellungen gelten nur in Testbauten und bleiben unbeachtet: TASTORA_WEB_ROOT, "
            "TASTORA_AUTO_CONFIRM");
  EXPECT_EQ(ignoredTestSettingsLine(false, set({"TASTORA_DOWNLOAD_DIR", "TASTORA_CAPTURE", "TASTORA_CAPTURE_SCRIPT"})),
            "Tastora: diese Testeinstellungen gelten nur in Testbauten und bleiben unbeachtet: TASTORA_DOWNLOAD_DIR, "
            "TASTORA_CAPTURE, TASTORA_CAPTURE_SCRIPT");
}

// The engine's module: beside a test build, in the private library folder relative to any other.
TEST(EngineModule, LiesWhereTheBuildSaysRelativeToTheProgram) {
  EXPECT_EQ(
      chooseEngineModule(QStringLiteral("/src/build/shell"), QStringLiteral("."), QStringLiteral("tastora-engine.so")),
      QStringLiteral("/src/build/shell/tastora-engine.so"));
  EXPECT_EQ(chooseEngineModule(QStringLiteral("/usr/bin"), QStringLiteral("../lib/x86_64-linux-gnu/tastora"),
                               QStringLiteral("tastora-engine.so")),
            QStringLiteral("/usr/lib/x86_64-linux-gnu/tastora/tastora-engine.so"));
  EXPECT_EQ(chooseEngineModule(QStringLiteral("/tmp/build-app/shell"), QStringLiteral("../lib/tastora"),
                               QStringLiteral("tastora-engine.so")),
            QStringLiteral("/tmp/build-app/lib/tastora/tastora-engine.so"));
}

}  // namespace
}  // namespace tastora::shell
