#include "engine_start.hpp"

#include "platform.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace tastora::shell {

void switchOffSandboxForRoot() {
  if (!runsAsRoot() || qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1")) return;
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  std::fputs("Tastora läuft als root: die Sandbox der Web-Engine ist abgeschaltet.\n", stderr);
  std::fflush(stderr);
}

// The page is a form with text; software rendering draws it fast enough. It spares the GL start-up
// (about 100 ms of CPU before the window can map with Mesa) and the engine's GPU contexts (about
// 90 MB). TASTORA_GPU=1 keeps Qt's and Chromium's hardware rendering. The scene graph's half of
// the choice is made by the engine's module when it is loaded.
//
// One renderer process serves all of the program's pages, and browser features no local page uses
// stay off. Without a sandbox (QTWEBENGINE_DISABLE_SANDBOX=1, e.g. as root) the two zygote
// processes only cost memory, so they go too; with a sandbox Chromium needs them.
// QTWEBENGINE_CHROMIUM_FLAGS from the environment still applies.
void configureEngineEnvironment() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (qEnvironmentVariable("TASTORA_GPU") != QLatin1String("1")) {
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    flags += " --disable-gpu";
  }
  // The engine asks for Qt's shared GL context whenever it starts, also with GL off (it then holds
  // a context that was never created) and crashes without one. Linked, it makes that context
  // itself while the QApplication is made; loaded later as a module, it cannot, so Qt makes it.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  flags +=
      " --renderer-process-limit=1 --disable-features=BackForwardCache,MediaRouter,Translate,"
      "OptimizationHints,AudioServiceOutOfProcess --disable-background-networking"
      " --disable-component-update --disable-domain-reliability";
  if (qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1")) flags += " --no-zygote";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

Result<std::unique_ptr<EngineModule>> loadEngine(const QString& modulePath, const QString& webRoot) {
  if (!QFileInfo(modulePath).isFile()) {
    return Failure{"Das Modul der Web-Engine fehlt: " + modulePath.toStdString()};
  }
  // Never unloaded: the engine's threads and Qt's plugin caches outlive any point to do it safely.
  QLibrary module(modulePath);
  module.setLoadHints(QLibrary::PreventUnloadHint);
  const auto entry = reinterpret_cast<EngineModuleEntry>(module.resolve(kEngineModuleEntry));
  if (!entry) {
    return Failure{"Das Modul der Web-Engine lässt sich nicht laden (" + modulePath.toStdString() +
                   "): " + module.errorString().toStdString()};
  }
  return std::unique_ptr<EngineModule>(entry(webRoot));
}

}  // namespace tastora::shell
