#include "app_page.hpp"

#include "app_scheme.hpp"
#include "test_settings.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>

namespace tastora::shell {
namespace {

// How long after a click or an Enter the navigation it caused may still arrive: long enough for a
// busy page, far too short for a script that waits for the user's next input to pass as a click.
constexpr qint64 kUserActionWindowMs = 1000;

// The user's last click or key press in any of the program's windows. The engine's input reaches
// its view as ordinary Qt events first; a script cannot make one.
class UserActionWatch final : public QObject {
 public:
  static UserActionWatch& instance() {
    static auto* watch = [] {
      auto* created = new UserActionWatch;
      QCoreApplication::instance()->installEventFilter(created);
      return created;
    }();
    return *watch;
  }

  bool justActed() const { return last_.isValid() && last_.elapsed() <= kUserActionWindowMs; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonRelease:
        last_.start();
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) last_.start();
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  UserActionWatch() : QObject(QCoreApplication::instance()) {}
  QElapsedTimer last_;
};

}  // namespace

AppPage::AppPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  UserActionWatch::instance();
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

AppPage::Decision AppPage::decide(Route route, NavigationType type, bool isMainFrame, bool userJustActed) {
  // A form would carry what was typed into it to wherever its action points; the pages have none
  // that submits, so none may.
  if (type == NavigationTypeFormSubmitted) return {false, false};
  switch (route) {
    case Route::Stay:
      return {true, false};
    case Route::OpenExternally:
      // Redirects, sub-frames and scripts are never the user's own choice of destination.
      return {false, isMainFrame && type == NavigationTypeLinkClicked && userJustActed};
    case Route::Refuse:
      break;
  }
  return {false, false};
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  const Decision decision = decide(routeFor(url), type, isMainFrame, UserActionWatch::instance().justActed());
  if (decision.openExternally) QDesktopServices::openUrl(url);
  // Decided before the new document exists, so that it is created with or without the channel.
  if (decision.navigate && isMainFrame) bridgeFor(url);
  return decision.navigate;
}

void AppPage::setBridge(QWebChannel* channel, const QUrl& url) {
  channel_ = channel;
  bridgeUrl_ = url;
}

bool AppPage::isBridgePage(const QUrl& url, const QUrl& bridgeUrl) {
  // A folder's address serves its index.html, so it is that page.
  const auto bare = [](const QUrl& u) {
    QUrl plain = u.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    if (plain.path().isEmpty() || plain.path().endsWith(QLatin1Char('/'))) {
      plain.setPath(plain.path() + QLatin1String(kIndexPage));
    }
    return plain;
  };
  return isAppUrl(url) && bare(url) == bare(bridgeUrl);
}

void AppPage::bridgeFor(const QUrl& url) {
  QWebChannel* wanted = channel_ && isBridgePage(url, bridgeUrl_) ? channel_ : nullptr;
  if (webChannel() != wanted) setWebChannel(wanted, QWebEngineScript::MainWorld);
}

bool AppPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
  // Test runs cannot click a native dialog; they opt in to answering "yes" on their own.
  if (testSetting("TASTORA_AUTO_CONFIRM") == QLatin1String("1")) return true;
  return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

void AppPage::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
  // The program opens no further browser windows: own pages replace the current one,
  // web and mail links go to the system, the rest is dropped (an unanswered request is refused).
  // The engine itself knows whether the user asked for the window.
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
