#pragma once

#include <QWebEnginePage>

namespace tastora::shell {

// A page that stays on the program's own documents: links to the web and mail links the user
// clicks go to the system's default handler, every other navigation away is refused.
class AppPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  AppPage(QWebEngineProfile* profile, QObject* parent);

  // What to do with a request to leave for `url`.
  enum class Route { Stay, OpenExternally, Refuse };
  static Route routeFor(const QUrl& url);

  // Whether a navigation may happen at all, and whether one towards the outside may reach the
  // system's opener: only a link in the main frame that the user clicked (or activated with the
  // keyboard) a moment ago, never a form, a redirect or a script's timer.
  struct Decision {
    bool navigate;
    bool openExternally;
  };
  static Decision decide(Route route, NavigationType type, bool isMainFrame, bool userJustActed);

  // The channel to the program reaches the document at `url` only (query and fragment aside): the
  // other pages run no script today, and nothing may give them the service's commands if one
  // ever does.
  void setBridge(class QWebChannel* channel, const QUrl& url);
  static bool isBridgePage(const QUrl& url, const QUrl& bridgeUrl);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;

 private:
  void onNewWindowRequested(class QWebEngineNewWindowRequest& request);
  void bridgeFor(const QUrl& url);

  class QWebChannel* channel_ = nullptr;
  QUrl bridgeUrl_;
};

}  // namespace tastora::shell
