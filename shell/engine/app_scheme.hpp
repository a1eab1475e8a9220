#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace tastora::shell {

// The program's pages come from this scheme and host (tastora://app/index.html).
inline constexpr char kAppScheme[] = "tastora";
inline constexpr char kAppHost[] = "app";
// What a folder's address serves.
inline constexpr char kIndexPage[] = "index.html";

// Must run before the QApplication exists: Chromium fixes its scheme table at start.
void registerAppScheme();

QUrl appUrl(const QString& page);
bool isAppUrl(const QUrl& url);

// Maps a decoded URL path to a file inside `root`; nothing for escapes (`..`, symlinks leading
// out of the root, backslashes, NUL), folders and missing files. "/" means index.html.
std::optional<QString> resolveInRoot(const QString& root, const QString& urlPath);

// Content type by file extension; unknown extensions are served as opaque bytes.
QByteArray mimeTypeFor(const QString& fileName);

// Serves GET requests for tastora://app/... from the web root; everything else fails.
class AppSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  AppSchemeHandler(QString webRoot, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QString webRoot_;
};

}  // namespace tastora::shell
