#pragma once

// The seam between the program and its web engine. Everything that needs the engine (profile,
// views, web channel, downloads) lives in a module of the program's own that is loaded only when a
// page is first needed: a program waiting in the notification area never maps the engine's
// libraries, whose symbol tables and relocated data alone would keep tens of megabytes resident.
// This header may name nothing of the engine.

#include <QColor>
#include <QString>

#include "tastora/shell_port.hpp"

class QMainWindow;
class QObject;
class QWidget;

namespace tastora::shell {

// The module reaches a page's bridge (PageBridge) as a plain QObject, through these two members of
// its meta-object: the events the page hears, and the note that a new document started loading.
inline constexpr char kBridgeEventSignal[] = "event(QString,QString)";
inline constexpr char kBridgeResetSlot[] = "pageReset()";

// The web engine with the program's persistent profile, serving the pages of one web root. GUI
// thread only. Delete every window it made before the engine itself.
class EngineModule {
 public:
  virtual ~EngineModule() = default;
  EngineModule() = default;
  EngineModule(const EngineModule&) = delete;
  EngineModule& operator=(const EngineModule&) = delete;

  // Puts the trainer page into `window` as its central widget, talking to `bridge`, and starts
  // loading it. Downloads (the export) are saved through the window and reported in its status line.
  virtual void openTrainer(QMainWindow* window, QObject* bridge, const QColor& background) = 0;

  // The hint window on `spec.page`, hidden; its page hears `bridge`'s events but cannot call
  // commands. The caller owns the window; the bridge may become its child.
  virtual QWidget* createHintWindow(const OverlayWindowSpec& spec, QObject* bridge) = 0;
};

// The module's one exported function, by this name. It sets up what must precede every engine
// object (the app scheme, the scene graph's renderer) and makes the engine; the caller owns it.
// Call it once, on the GUI thread, after the QApplication exists.
using EngineModuleEntry = EngineModule* (*)(const QString& webRoot);
inline constexpr char kEngineModuleEntry[] = "tastoraCreateEngine";

}  // namespace tastora::shell
