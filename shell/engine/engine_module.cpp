// The web engine's side of the seam: the only code of the program that links the engine.

#include "engine_module.hpp"

#include "app_scheme.hpp"
#include "downloads.hpp"
#include "overlay_window.hpp"
#include "web_engine.hpp"

#include <QMainWindow>
#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <type_traits>

namespace tastora::shell {
namespace {

class Engine final : public EngineModule {
 public:
  explicit Engine(const QString& webRoot) : profile_(createProfile(webRoot, nullptr)) {}
  ~Engine() override { delete profile_; }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void openTrainer(QMainWindow* window, QObject* bridge, const QColor& background) override {
    new Downloads(profile_, window);
    QWebEngineView* view = createWebView(profile_, bridge, background, window);
    window->setCentralWidget(view);
    view->setUrl(appUrl(QStringLiteral("index.html")));
  }

  QWidget* createHintWindow(const OverlayWindowSpec& spec, QObject* bridge) override {
    return new OverlayWindow(profile_, bridge, spec);
  }

 private:
  QWebEngineProfile* profile_;
};

// Both settle process-wide state that the engine reads once, when its first object is made; this
// module is loaded before any such object, so here is early enough. The environment the engine
// reads at its start (its flags, Qt's GL integration) was set before the QApplication.
void prepareEngine() {
  registerAppScheme();
  // The page is a form with text: software rendering draws it fast enough and spares the GPU
  // contexts. TASTORA_GPU=1 keeps hardware rendering.
  if (qEnvironmentVariable("TASTORA_GPU") != QLatin1String("1")) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
}

}  // namespace
}  // namespace tastora::shell

extern "C" Q_DECL_EXPORT tastora::shell::EngineModule* tastoraCreateEngine(const QString& webRoot) {
  tastora::shell::prepareEngine();
  return new tastora::shell::Engine(webRoot);
}

static_assert(std::is_same_v<decltype(&tastoraCreateEngine), tastora::shell::EngineModuleEntry>);
