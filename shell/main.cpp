// The desktop program: the trainer page in a Qt window, the service core behind it, the
// notification-area icon, and the single-instance guard.

#include "app_icon.hpp"
#include "command_line.hpp"
#include "engine_start.hpp"
#include "main_window.hpp"
#include "page_bridge.hpp"
#include "qt_shell.hpp"
#include "single_instance.hpp"
#include "start_failure.hpp"
#include "termination.hpp"
#include "test_settings.hpp"
#include "web_root.hpp"

#include "tastora/capture.hpp"
#include "tastora/service.hpp"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tastora;
using namespace tastora::shell;

const QColor kPageBackground(0x12, 0x17, 0x22);

// The two warnings Qt writes because GL is off on purpose (see configureEngineEnvironment) say nothing
// useful to the user; everything else passes on unchanged.
QtMessageHandler g_defaultMessageHandler = nullptr;  // NOLINT: Qt's handler API is a plain function

void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg &&
      (message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
       message.startsWith(QLatin1String("No suitable graphics backend found")))) {
    return;
  }
  g_defaultMessageHandler(type, context, message);
}

CommandReply toReply(const Result<std::string>& result) {
  if (result) return {true, QString::fromStdString(result.value())};
  return {false, QString::fromStdString(result.error())};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Help, version and a mistyped option are answered before anything needs a display or the engine.
  if (const std::optional<int> status = answerCommandLine(args, stdout, stderr)) return *status;
  switchOffSandboxForRoot();
  reportIgnoredTestSettings();
  exitIfDisplayUnreachable(args);

  g_defaultMessageHandler = qInstallMessageHandler(filterMessages);
  configureEngineEnvironment();
  auto startGuard = std::make_unique<PlatformStartGuard>();
  QApplication app(argc, argv);
  startGuard.reset();
  QApplication::setApplicationName(QStringLiteral("tastora"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tastora"));
  // The program lives on in the notification area; it ends through an explicit quit only.
  QApplication::setQuitOnLastWindowClosed(false);

  // Before anything starts the web engine: a second start only hands over and ends.
  SingleInstance guard;
  if (guard.claim() == SingleInstance::Outcome::Forwarded) return EXIT_SUCCESS;

  quitOnTerminationRequest(&app);
  const QString webRoot = findWebRoot();
  const QIcon icon = appIcon(webRoot);
  QApplication::setWindowIcon(icon);

  Service* servicePtr = nullptr;
  QtShell shell(webRoot, QCoreApplication::applicationFilePath(), icon,
                QtShell::Callbacks{
                    [&servicePtr](const std::string& id) {
                      if (servicePtr) servicePtr->trayMenuActivated(id);
                    },
                    [&servicePtr] {
                      if (servicePtr) servicePtr->trayIconClicked();
                    },
                });
  Service service(shell, makePlatformCaptureLauncher());
  servicePtr = &service;

  PageBridge bridge(
      [&service](const QString& command, const QString& argsJson) {
        return toReply(service.dispatch(command.toStdString(), argsJson.toStdString()));
      },
      nullptr);

  auto window = std::make_unique<MainWindow>(nullptr);
  shell.registerMainWindow(window.get(), &bridge);
  QObject::connect(window.get(), &MainWindow::closedForGood, &app, [] { QCoreApplication::exit(EXIT_SUCCESS); });
  QObject::connect(&guard, &SingleInstance::showRequested, &app, [&service] { service.secondInstanceStarted(); });

  // "--minimized" (exactly) means no window at all: it is simply never shown.
  const bool minimized = hasMinimizedFlag(args);
  if (!minimized) window->show();

  // The engine and its page cost most of the program's memory and start-up. The autostart sits in
  // the notification area all day, so it starts them only once something needs the page: the
  // window shown (tray or second start) or the everyday mode, whose keys the page analyses.
  std::unique_ptr<EngineModule> engine;
  bool engineFailed = false;
  auto startEngine = [&] {
    if (engine || engineFailed) return;
    auto loaded = loadEngine(findEngineModule(), webRoot);
    if (!loaded) {
      // Without its engine the program cannot show its page; it says why instead of crashing.
      engineFailed = true;
      reportStartFailure(loaded.error());
      QCoreApplication::exit(EXIT_FAILURE);
      return;
    }
    engine = std::move(loaded.value());
    shell.setEngine(engine.get());
    engine->openTrainer(window.get(), &bridge, kPageBackground);
  };
  shell.setEngineStarter(startEngine);

  // The engine starts after the window is on screen; its start-up takes far longer than mapping.
  QTimer::singleShot(0, &app, [&] {
    // Loading runs in the engine's own processes; the page's first command arrives only after a
    // later event-loop turn, so the service is set up in time and the load does not wait for it.
    if (!minimized) startEngine();
    if (engineFailed) return;
    if (auto error = service.setup(args)) {
      reportStartFailure(*error);
      QCoreApplication::exit(EXIT_FAILURE);
      return;
    }
    // The everyday mode's keys are analysed in the page, so with consent it runs from the start,
    // whether or not the capture's hint window has started the engine already.
    if (const auto state = service.state(); state && state->configCopy().consent) startEngine();
    window->setCloseHandler([&service] { return service.closeRequested("main"); });
  });

  const int code = QApplication::exec();

  // Pages must go before the engine's profile, and no capture thread may wait for the ended event loop.
  shell.shutDown();
  service.stopCapture();
  window.reset();
  shell.deleteWindows();
  engine.reset();
  return code;
}
