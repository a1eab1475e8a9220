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
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// What the process needs before Qt starts: the engine's sandbox and environment, and a clear
// answer when there is no display to start on.
void prepareProcess(const std::vector<std::string>& args) {
  switchOffSandboxForRoot();
  reportIgnoredTestSettings();
  exitIfDisplayUnreachable(args);
  g_defaultMessageHandler = qInstallMessageHandler(filterMessages);
  configureEngineEnvironment();
}

void describeApplication() {
  QApplication::setApplicationName(QStringLiteral("tastora"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tastora"));
  // The program lives on in the notification area; it ends through an explicit quit only.
  QApplication::setQuitOnLastWindowClosed(false);
}

// The icon of every window, set before the notification-area icon is made with it.
QIcon installAppIcon(const QString& webRoot) {
  QIcon icon = appIcon(webRoot);
  QApplication::setWindowIcon(icon);
  return icon;
}

// The program's parts once it is the only running copy, made in the order they depend on each
// other (the page's bridge and window after the service they talk to) and ended by shutDown.
class Program {
 public:
  Program(std::vector<std::string> args, SingleInstance& guard)
      : args_(std::move(args)),
        webRoot_(findWebRoot()),
        icon_(installAppIcon(webRoot_)),
        shell_(webRoot_, QCoreApplication::applicationFilePath(), icon_,
               QtShell::Callbacks{
                   [this](const std::string& id) {
                     if (servicePtr_) servicePtr_->trayMenuActivated(id);
                   },
                   [this] {
                     if (servicePtr_) servicePtr_->trayIconClicked();
                   },
               }),
        service_(shell_, makePlatformCaptureLauncher()),
        bridge_(
            [this](const QString& command, const QString& argsJson) {
              return toReply(service_.dispatch(command.toStdString(), argsJson.toStdString()));
            },
            nullptr),
        window_(std::make_unique<MainWindow>(nullptr)),
        minimized_(hasMinimizedFlag(args_)) {
    servicePtr_ = &service_;
    shell_.registerMainWindow(window_.get(), &bridge_);
    QObject::connect(window_.get(), &MainWindow::closedForGood, qApp, [this] { shell_.exit(EXIT_SUCCESS); });
    QObject::connect(&guard, &SingleInstance::showRequested, qApp, [this] { service_.secondInstanceStarted(); });
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void start() {
    // "--minimized" (exactly) means no window at all: it is simply never shown.
    if (!minimized_) window_->show();
    shell_.setEngineStarter([this] { startEngine(); });
    // The engine starts after the window is on screen; its start-up takes far longer than mapping.
    QTimer::singleShot(0, qApp, [this] { finishStart(); });
  }

  // Pages must go before the engine's profile, and no capture thread may wait for the ended event loop.
  void shutDown() {
    shell_.shutDown();
    service_.stopCapture();
    window_.reset();
    shell_.deleteWindows();
    engine_.reset();
  }

 private:
  // The engine and its page cost most of the program's memory and start-up. The autostart sits in
  // the notification area all day, so it starts them only once something needs the page: the
  // window shown (tray or second start) or the everyday mode, whose keys the page analyses.
  void startEngine() {
    if (engine_ || engineFailed_) return;
    auto loaded = loadEngine(findEngineModule(), webRoot_);
    if (!loaded) {
      // Without its engine the program cannot show its page; it says why instead of crashing.
      engineFailed_ = true;
      reportStartFailure(loaded.error());
      QCoreApplication::exit(EXIT_FAILURE);
      return;
    }
    engine_ = std::move(loaded.value());
    shell_.setEngine(engine_.get());
    engine_->openTrainer(window_.get(), &bridge_, kPageBackground);
  }

  void finishStart() {
    // Loading runs in the engine's own processes; the page's first command arrives only after a
    // later event-loop turn, so the service is set up in time and the load does not wait for it.
    if (!minimized_) startEngine();
    if (engineFailed_) return;
    if (auto error = service_.setup(args_)) {
      reportStartFailure(*error);
      QCoreApplication::exit(EXIT_FAILURE);
      return;
    }
    // The everyday mode's keys are analysed in the page, so with consent it runs from the start,
    // whether or not the capture's hint window has started the engine already.
    if (const auto state = service_.state(); state && state->configCopy().consent) startEngine();
    window_->setCloseHandler([this] { return service_.closeRequested("main"); });
  }

  std::vector<std::string> args_;
  QString webRoot_;
  QIcon icon_;
  Service* servicePtr_ = nullptr;  // the tray's callbacks may not reach the service before it exists
  QtShell shell_;
  Service service_;
  PageBridge bridge_;
  std::unique_ptr<MainWindow> window_;
  bool minimized_;
  std::unique_ptr<EngineModule> engine_;
  bool engineFailed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help, version and a mistyped option are answered before anything needs a display or the engine.
  if (const std::optional<int> status = answerCommandLine(args, stdout, stderr)) return *status;
  prepareProcess(args);

  auto startGuard = std::make_unique<PlatformStartGuard>();
  QApplication app(argc, argv);
  startGuard.reset();
  describeApplication();

  // Before anything starts the web engine: a second start only hands over and ends.
  SingleInstance guard;
  if (guard.claim() == SingleInstance::Outcome::Forwarded) return EXIT_SUCCESS;
  quitOnTerminationRequest(&app);

  Program program(std::move(args), guard);
  program.start();
  const int code = QApplication::exec();
  program.shutDown();
  return code;
}
