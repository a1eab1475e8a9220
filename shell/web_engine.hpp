#pragma once

#include <QColor>
#include <QString>

#include "page_bridge.hpp"

class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class QObject;

namespace tastora::shell {

// The engine refuses to start as root with its sandbox on, and it could not sandbox a root process
// anyway: as root the program switches the sandbox off itself and says so in one line on standard
// error. Must run before anything of Qt starts; as any other user it changes nothing.
void switchOffSandboxForRoot();

// The program's persistent browser profile. Storage and cache paths are absolute: a relative
// storage path makes IndexedDB hang. Delete every page before the profile.
QWebEngineProfile* createProfile(const QString& webRoot, QObject* parent);

// A view on an AppPage with the bridge injected as window.__TASTORA__. The page belongs to the
// view, so deleting the view deletes the page.
QWebEngineView* createWebView(QWebEngineProfile* profile, PageBridge* bridge, const QColor& background,
                              QWidget* parent);

// Gives an existing view its AppPage and bridge, as createWebView does.
void attachAppPage(QWebEngineView* view, QWebEngineProfile* profile, PageBridge* bridge, const QColor& background,
                   BridgeAccess access);

}  // namespace tastora::shell
