/*
 * Builds the program's web profile and the pages that talk to the program's bridge. createProfile
 * makes the named, persistent profile with absolute storage paths and installs the app scheme
 * handler. createWebView and attachAppPage give a view an AppPage whose web channel publishes the
 * bridge as "tastora" and whose injected script exposes it to one document only. connectByName
 * links signals and slots by signature string for objects whose classes this module cannot name.
 */
#include "web_engine.hpp"

#include "app_page.hpp"
#include "app_scheme.hpp"
#include "engine_module.hpp"

#include <QDir>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tastora::shell {
namespace {

QString absoluteLocation(QStandardPaths::StandardLocation location, const QString& leaf) {
  QString base = QStandardPaths::writableLocation(location);
  // Without a writable standard location, a "tastora-app" folder under the temp directory is used;
  // absolutePath then makes even a relative result absolute.
  if (base.isEmpty()) base = QDir(QDir::tempPath()).filePath(QStringLiteral("tastora-app"));
  return QDir(QDir(base).absolutePath()).filePath(leaf);
}

}  // namespace

QWebEngineProfile* createProfile(const QString& webRoot, QObject* parent) {
  // A named profile is persistent; the unnamed default one would forget everything on exit.
  auto* profile = new QWebEngineProfile(QStringLiteral("tastora"), parent);
  profile->setPersistentStoragePath(absoluteLocation(QStandardPaths::AppDataLocation, QStringLiteral("web")));
  profile->setCachePath(absoluteLocation(QStandardPaths::CacheLocation, QStringLiteral("web")));
  // The pages are local files; nothing needs cookies, spell checking or plug-ins.
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile->setSpellCheckEnabled(false);
  QWebEngineSettings* settings = profile->settings();
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  // The handler is the profile's child, so it is deleted with the profile.
  profile->installUrlSchemeHandler(kAppScheme, new AppSchemeHandler(webRoot, profile));
  return profile;
}

QWebEngineView* createWebView(QWebEngineProfile* profile, QObject* bridge, const QColor& background, QWidget* parent) {
  auto* view = new QWebEngineView(parent);
  attachAppPage(view, profile, bridge, background, BridgeAccess::CommandsAndEvents, QStringLiteral("index.html"));
  return view;
}

void attachAppPage(QWebEngineView* view, QWebEngineProfile* profile, QObject* bridge, const QColor& background,
                   BridgeAccess access, const QString& bridgePage) {
  // The page is the view's child, and the channel below is the page's child, so deleting the view
  // removes both.
  auto* page = new AppPage(profile, view);
  page->setBackgroundColor(background);

  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("tastora"), bridge);
  // The script below is built from the same appUrl(bridgePage), so the channel's document and the
  // script's address check name one page.
  page->setBridge(channel, appUrl(bridgePage));

  QWebEngineScript script;
  script.setName(QStringLiteral("tastora-bridge"));
  script.setSourceCode(pageBridgeScript(access, appUrl(bridgePage)));
  // Runs in the main world at document creation, before the page's own scripts, so the page can
  // find window.__TASTORA__ from its first line; subframes get nothing.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);

  // A new document has no listener until it says hello; events wait in the bridge meanwhile.
  connectByName(page, "loadStarted()", bridge, kBridgeResetSlot);
  view->setPage(page);
}

bool connectByName(QObject* sender, const char* signal, QObject* receiver, const char* method) {
  const QMetaObject* from = sender->metaObject();
  const QMetaObject* to = receiver->metaObject();
  // Normalizing lets a signature written with spaces, such as "event(QString, QString)", match the
  // stored "event(QString,QString)".
  const int signalIndex = from->indexOfSignal(QMetaObject::normalizedSignature(signal).constData());
  const int methodIndex = to->indexOfMethod(QMetaObject::normalizedSignature(method).constData());
  if (signalIndex < 0 || methodIndex < 0) {
    qWarning("Tastora: %s::%s lässt sich nicht mit %s::%s verbinden.", from->className(), signal, to->className(),
             method);
    return false;
  }
  // The returned connection converts to true only when Qt actually made the link, for example when
  // the argument types fit.
  return static_cast<bool>(QObject::connect(sender, from->method(signalIndex), receiver, to->method(methodIndex)));
}

}  // namespace tastora::shell
