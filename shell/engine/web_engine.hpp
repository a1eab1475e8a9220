#pragma once

#include <QColor>
#include <QString>

#include "page_script.hpp"

class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class QObject;

namespace tastora::shell {

// The program's persistent browser profile. Storage and cache paths are absolute: a relative
// storage path makes IndexedDB hang. Delete every page before the profile.
QWebEngineProfile* createProfile(const QString& webRoot, QObject* parent);

// A view on an AppPage with the bridge injected as window.__TASTORA__ into the trainer page
// (index.html) only. The page belongs to the view, so deleting the view deletes the page.
QWebEngineView* createWebView(QWebEngineProfile* profile, QObject* bridge, const QColor& background, QWidget* parent);

// Gives an existing view its AppPage and bridge, as createWebView does; the bridge reaches the
// document `bridgePage` (a file name of the program's pages) and no other.
void attachAppPage(QWebEngineView* view, QWebEngineProfile* profile, QObject* bridge, const QColor& background,
                   BridgeAccess access, const QString& bridgePage);

// Connects a signal to a method by their signatures ("event(QString,QString)"), for objects whose
// classes this module cannot name: the bridge's class lives in the program. Says so on standard
// error and returns false when either side lacks the member, so a renamed member does not go quiet.
bool connectByName(QObject* sender, const char* signal, QObject* receiver, const char* method);

}  // namespace tastora::shell
