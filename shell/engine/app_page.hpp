#pragma once

#include <QWebEnginePage>

namespace tastora::shell {

// A page that stays on the program's own documents: links to the web and mail links go to the
// system's default handler, every other navigation away is refused.
class AppPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  AppPage(QWebEngineProfile* profile, QObject* parent);

  // What to do with a request to leave for `url`.
  enum class Route { Stay, OpenExternally, Refuse };
  static Route routeFor(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;

 private:
  void onNewWindowRequested(class QWebEngineNewWindowRequest& request);
};

}  // namespace tastora::shell
