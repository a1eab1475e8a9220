#include "app_page.hpp"

#include "app_scheme.hpp"

#include <QDesktopServices>
#include <QWebEngineNewWindowRequest>

namespace tastora::shell {

AppPage::AppPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  connect(this, &QWebEnginePage::newWindowRequested, this, &AppPage::onNewWindowRequested);
}

AppPage::Route AppPage::routeFor(const QUrl& url) {
  if (isAppUrl(url)) return Route::Stay;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
    return Route::OpenExternally;
  }
  // about:blank, javascript:, data:, file: and unknown schemes would leave the program's pages.
  return Route::Refuse;
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  switch (routeFor(url)) {
    case Route::Stay:
      return true;
    case Route::OpenExternally:
      // Redirects and sub-frames are never the user's own choice of destination.
      if (isMainFrame && type != NavigationTypeRedirect) QDesktopServices::openUrl(url);
      return false;
    case Route::Refuse:
      return false;
  }
  return false;
}

bool AppPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
  // Test runs cannot click a native dialog; they opt in to answering "yes" on their own.
  if (qEnvironmentVariable("TASTORA_AUTO_CONFIRM") == QLatin1String("1")) return true;
  return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

void AppPage::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
  // The program opens no further browser windows: own pages replace the current one,
  // web and mail links go to the system, the rest is dropped (an unanswered request is refused).
  const QUrl url = request.requestedUrl();
  switch (routeFor(url)) {
    case Route::Stay:
      if (request.isUserInitiated()) load(url);
      break;
    case Route::OpenExternally:
      if (request.isUserInitiated()) QDesktopServices::openUrl(url);
      break;
    case Route::Refuse:
      break;
  }
}

}  // namespace tastora::shell
