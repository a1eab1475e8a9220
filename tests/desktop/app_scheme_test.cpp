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
