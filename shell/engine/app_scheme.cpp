#include "app_scheme.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tastora::shell {

void registerAppScheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // Secure: without it the page is no secure context and loses navigator.storage.
  // The page's CSP <meta> stays in force (ContentSecurityPolicyIgnored is deliberately not set).
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl appUrl(const QString& page) {
  QUrl url;
  url.setScheme(kAppScheme);
  url.setHost(kAppHost);
  url.setPath(QLatin1Char('/') + page);
  return url;
}

bool isAppUrl(const QUrl& url) {
  return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost);
}

std::optional<QString> resolveInRoot(const QString& root, const QString& urlPath) {
  if (urlPath.contains(QLatin1Char('\\')) || urlPath.contains(QChar(0))) return std::nullopt;
  QStringList parts;
  for (const QString& part : urlPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) return std::nullopt;
    if (part == QLatin1String(".")) continue;
    parts << part;
  }
  if (parts.isEmpty()) parts << QString::fromLatin1(kIndexPage);

  const QString rootCanonical = QFileInfo(root).canonicalFilePath();
  if (rootCanonical.isEmpty()) return std::nullopt;
  const QFileInfo file(rootCanonical + QLatin1Char('/') + parts.join(QLatin1Char('/')));
  // Resolving links catches a symlink inside the web root that points outside of it.
  const QString canonical = file.canonicalFilePath();
  if (canonical.isEmpty() || !file.isFile()) return std::nullopt;
  if (!canonical.startsWith(rootCanonical + QLatin1Char('/'))) return std::nullopt;
  return canonical;
}

QByteArray mimeTypeFor(const QString& fileName) {
  static const QHash<QString, QByteArray> types = {
      {QStringLiteral("html"), "text/html;charset=utf-8"},
      {QStringLiteral("js"), "text/javascript;charset=utf-8"},
      {QStringLiteral("mjs"), "text/javascript;charset=utf-8"},
      {QStringLiteral("css"), "text/css;charset=utf-8"},
      {QStringLiteral("json"), "application/json"},
      {QStringLiteral("map"), "application/json"},
      {QStringLiteral("txt"), "text/plain;charset=utf-8"},
      {QStringLiteral("svg"), "image/svg+xml"},
      {QStringLiteral("png"), "image/png"},
      {QStringLiteral("ico"), "image/x-icon"},
      {QStringLiteral("webp"), "image/webp"},
      {QStringLiteral("woff2"), "font/woff2"},
      {QStringLiteral("woff"), "font/woff"},
      {QStringLiteral("ttf"), "font/ttf"},
      {QStringLiteral("wasm"), "application/wasm"},
  };
  return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

AppSchemeHandler::AppSchemeHandler(QString webRoot, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), webRoot_(std::move(webRoot)) {}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != QLatin1String(kAppHost)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const auto path = resolveInRoot(webRoot_, url.path(QUrl::FullyDecoded));
  if (!path) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Parented to the job, so the engine frees the file with the request.
  auto* file = new QFile(*path, job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  job->reply(mimeTypeFor(*path), file);
}

}  // namespace tastora::shell
