#include "app_scheme.hpp"
#include "app_page.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tastora::shell {
namespace {

void writeFile(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// web/ is the root; secret.txt lies beside it and must stay unreachable.
class WebRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.filePath(QStringLiteral("web"));
    writeFile(root + QStringLiteral("/index.html"));
    writeFile(root + QStringLiteral("/fonts/inter.woff2"));
    writeFile(dir.filePath(QStringLiteral("secret.txt")));
    writeFile(dir.filePath(QStringLiteral("webfake/page.html")));
    QFile::link(dir.filePath(QStringLiteral("secret.txt")), root + QStringLiteral("/link.txt"));
    QFile::link(dir.filePath(QStringLiteral("webfake")), root + QStringLiteral("/linkdir"));
  }
  QTemporaryDir dir;
  QString root;
};

TEST_F(WebRootTest, MapsPathsInsideTheRootAndRefusesEverythingElse) {
  struct Case {
    const char* urlPath;
    const char* expected;  // relative to the root, or nullptr for refused
  };
  const Case cases[] = {
      {"/index.html", "index.html"},
      {"/", "index.html"},
      {"", "index.html"},
      {"/fonts/inter.woff2", "fonts/inter.woff2"},
      {"/./fonts//inter.woff2", "fonts/inter.woff2"},
      {"/../secret.txt", nullptr},
      {"/fonts/../../secret.txt", nullptr},
      {"/fonts/../index.html", nullptr},  // any ".." is refused, even one that stays inside
      {"/..\\secret.txt", nullptr},
      {"/fonts", nullptr},  // a folder is no file
      {"/missing.js", nullptr},
      {"/link.txt", nullptr},  // symlink pointing out of the root
      {"/linkdir/page.html", nullptr},
      {"/../webfake/page.html", nullptr},  // a sibling whose name starts like the root
  };
  for (const Case& c : cases) {
    const auto resolved = resolveInRoot(root, QString::fromUtf8(c.urlPath));
    if (!c.expected) {
      EXPECT_FALSE(resolved.has_value()) << c.urlPath << " -> " << resolved.value_or(QString()).toStdString();
      continue;
    }
    ASSERT_TRUE(resolved.has_value()) << c.urlPath;
    EXPECT_EQ(*resolved, QDir(root).canonicalPath() + QLatin1Char('/') + QString::fromUtf8(c.expected)) << c.urlPath;
  }
}

TEST(MimeType, CoversThePagesFilesAndFallsBackToBytes) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html;charset=utf-8"},
      {"app.js", "text/javascript;charset=utf-8"},
      {"app.css", "text/css;charset=utf-8"},
      {"logo.svg", "image/svg+xml"},
      {"inter.WOFF2", "font/woff2"},
      {"OFL.txt", "text/plain;charset=utf-8"},
      {"data.bin", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(mimeTypeFor(QString::fromUtf8(name)), QByteArray(type)) << name;
}

TEST(Navigation, KeepsOwnPagesOpensWebAndMailOutsideRefusesTheRest) {
  using Route = AppPage::Route;
  const std::pair<const char*, Route> cases[] = {
      {"tastora://app/index.html", Route::Stay},      {"tastora://app/impressum.html", Route::Stay},
      {"tastora://other/index.html", Route::Refuse},  {"https://example.org/hilfe", Route::OpenExternally},
      {"HTTP://example.org/", Route::OpenExternally}, {"mailto:hilfe@example.org", Route::OpenExternally},
      {"file:///etc/passwd", Route::Refuse},          {"javascript:alert(1)", Route::Refuse},
      {"data:text/html,hi", Route::Refuse},           {"about:blank", Route::Refuse},
      {"ftp://example.org/", Route::Refuse},
  };
  for (const auto& [url, route] : cases) {
    EXPECT_EQ(AppPage::routeFor(QUrl(QString::fromUtf8(url))), route) << url;
  }
}

}  // namespace
}  // namespace tastora::shell

namespace tastora::shell {
namespace {

// Only a link the user just clicked in the main frame reaches the system's opener; a script's
// timer, a form, a redirect or a frame never does, and no form navigates at all.
TEST(Navigation, OpensOutsideOnlyForALinkTheUserJustClicked) {
  using Route = AppPage::Route;
  using Type = QWebEnginePage::NavigationType;
  struct Case {
    const char* name;
    Route route;
    Type type;
    bool mainFrame;
    bool userJustActed;
    bool navigate;
    bool openExternally;
  };
  const Case cases[] = {
      {"clicked web link", Route::OpenExternally, Type::NavigationTypeLinkClicked, true, true, false, true},
      {"script's timer", Route::OpenExternally, Type::NavigationTypeLinkClicked, true, false, false, false},
      {"link in a frame", Route::OpenExternally, Type::NavigationTypeLinkClicked, false, true, false, false},
      {"redirect", Route::OpenExternally, Type::NavigationTypeRedirect, true, true, false, false},
      {"typed or other", Route::OpenExternally, Type::NavigationTypeOther, true, true, false, false},
      {"GET form outside", Route::OpenExternally, Type::NavigationTypeFormSubmitted, true, true, false, false},
      {"form to an own page", Route::Stay, Type::NavigationTypeFormSubmitted, true, true, false, false},
      {"own page", Route::Stay, Type::NavigationTypeLinkClicked, true, false, true, false},
      {"own page from a script", Route::Stay, Type::NavigationTypeOther, true, false, true, false},
      {"refused scheme", Route::Refuse, Type::NavigationTypeLinkClicked, true, true, false, false},
  };
  for (const Case& c : cases) {
    const auto decision = AppPage::decide(c.route, c.type, c.mainFrame, c.userJustActed);
    EXPECT_EQ(decision.navigate, c.navigate) << c.name;
    EXPECT_EQ(decision.openExternally, c.openExternally) << c.name;
  }
}

// The channel to the program goes with the one page it belongs to, not with its neighbours.
TEST(Navigation, BridgeReachesItsOwnPageOnly) {
  const QUrl trainer(QStringLiteral("tastora://app/index.html"));
  const std::pair<const char*, bool> cases[] = {
      {"tastora://app/index.html", true},
      {"tastora://app/index.html?x=1#top", true},
      {"tastora://app/./index.html", true},
      {"tastora://app/impressum.html", false},
      {"tastora://app/datenschutz.html", false},
      {"tastora://app/overlay.html", false},
      {"tastora://app/", true},
      {"tastora://other/index.html", false},
      {"https://app/index.html", false},
      {"tastora://app/sub/index.html", false},
  };
  for (const auto& [url, bridged] : cases) {
    EXPECT_EQ(AppPage::isBridgePage(QUrl(QString::fromUtf8(url)), trainer), bridged) << url;
  }
}

}  // namespace
}  // namespace tastora::shell
