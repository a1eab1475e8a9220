#include "qt_shell.hpp"

#include "autostart.hpp"
#include "engine_module.hpp"
#include "platform.hpp"
#include "screen_scale.hpp"
#include "test_settings.hpp"
#include "tray_icon.hpp"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace tastora::shell {
namespace {

// How long a quit waits for the page's last backup: a year of data is handed over in about a
// second on a slow machine.
constexpr int kQuitBackupWait = 8000;

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::optional<std::filesystem::path> findConfigDirectory() {
  const QString dir = QStandardPaths::writableLocation(configLocation());
  if (dir.isEmpty()) return std::nullopt;
  return std::filesystem::path(QDir(dir).absolutePath().toStdU16String());
}

}  // namespace

QtShell::QtShell(QString webRoot, QString executable, const QIcon& icon, Callbacks callbacks)
    : webRoot_(std::move(webRoot)),
      executable_(std::move(executable)),
      configDir_(findConfigDirectory()),
      callbacks_(std::move(callbacks)),
      icon_(std::make_unique<QIcon>(icon)) {}

QtShell::~QtShell() = default;

void QtShell::registerMainWindow(QWidget* window, PageBridge* bridge) {
  windows_[std::string("main")] = Window{window, bridge};
}

void QtShell::setEngine(EngineModule* engine) { engine_ = engine; }

void QtShell::setEngineStarter(std::function<void()> start) { startEngine_ = std::move(start); }

void QtShell::shutDown() { shutDown_ = true; }

void QtShell::deleteWindows() {
  for (auto& [label, entry] : windows_) {
    if (label != "main") delete entry.widget.data();
  }
  windows_.clear();
  tray_.reset();
}

TrayIcon* QtShell::tray() const { return tray_.get(); }

void QtShell::onGui(std::function<void()> work, bool wait) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  // Once the event loop is gone nobody would run the work, and a waiting caller would hang.
  if (shutDown_) return;
  QMetaObject::invokeMethod(this, std::move(work), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

QWidget* QtShell::window(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.widget.data();
}

void QtShell::emitEvent(std::string_view windowLabel, std::string_view event, std::string_view payloadJson) {
  onGui(
      [this, label = std::string(windowLabel), name = qs(event), payload = qs(payloadJson)] {
        const auto found = windows_.find(label);
        if (found != windows_.end() && found->second.bridge) found->second.bridge->sendEvent(name, payload);
      },
      false);
}

bool QtShell::hasWindow(std::string_view label) {
  bool exists = false;
  onGui([&] { exists = window(label) != nullptr; }, true);
  return exists;
}

void QtShell::showWindow(std::string_view label) {
  onGui(
      [&] {
        QWidget* w = window(label);
        if (!w) return;
        w->show();
        // The window maps first with its plain background; the engine's start takes far longer.
        if (label == "main" && !engine_ && startEngine_) QTimer::singleShot(0, this, startEngine_);
      },
      true);
}

void QtShell::hideWindow(std::string_view label) {
  onGui(
      [&] {
        if (QWidget* w = window(label)) w->hide();
      },
      true);
}

void QtShell::unminimizeWindow(std::string_view label) {
  onGui(
      [&] {
        if (QWidget* w = window(label)) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
      },
      true);
}

void QtShell::focusWindow(std::string_view label) {
  onGui(
      [&] {
        if (QWidget* w = window(label)) {
          w->raise();
          w->activateWindow();
        }
      },
      true);
}

void QtShell::placeWindow(std::string_view label, int x, int y, int width, int height) {
  onGui(
      [&] {
        QWidget* w = window(label);
        if (!w) return;
        // The caller speaks physical pixels; Qt geometry is in logical ones.
        w->setGeometry(logicalFromPhysical(QRect(x, y, width, height), currentScreens()));
        w->show();
        // Nothing keeps a window without a window manager's care above windows mapped later.
        w->raise();
      },
      true);
}

MaybeError QtShell::createOverlayWindow(const OverlayWindowSpec& spec) {
  MaybeError error;
  onGui(
      [&] {
        if (window(spec.label)) return;
        // The hint window shows what the trainer page makes of the keys, so it needs that page too.
        if (!engine_ && startEngine_) startEngine_();
        if (!engine_) {
          error = "Das Webprofil ist noch nicht bereit.";
          return;
        }
        // The hint page only listens; it has no business calling the service's commands.
        auto* bridge = new PageBridge(
            [](const QString& command, const QString&) {
              return CommandReply{false,
                                  QStringLiteral("Befehl %1 ist im Hinweisfenster nicht verfügbar.").arg(command)};
            },
            nullptr);
        QWidget* overlay = engine_->createHintWindow(spec, bridge);
        bridge->setParent(overlay);
        windows_[spec.label] = Window{overlay, bridge};
      },
      true);
  return error;
}

void QtShell::setIgnoreMouse(std::string_view label) {
  onGui(
      [&] {
        if (QWidget* w = window(label)) {
          // Changing flags re-creates a hidden native window; the window stays hidden.
          w->setWindowFlag(Qt::WindowTransparentForInput, true);
        }
      },
      true);
}

Result<std::uintptr_t> QtShell::nativeHandle(std::string_view label) {
  std::optional<std::uintptr_t> handle;
  onGui(
      [&] {
        if (QWidget* w = window(label)) handle = static_cast<std::uintptr_t>(w->winId());
      },
      true);
  if (!handle || *handle == 0) return Failure{"Fenster " + std::string(label) + " hat kein natives Fenster."};
  return *handle;
}

std::optional<std::filesystem::path> QtShell::configDirectory() { return configDir_; }

MaybeError QtShell::setAutostart(bool enabled) {
  if (auto error = setStartWithLogin(enabled, loginCommand(kTestBuild, executable_))) return error->toStdString();
  return std::nullopt;
}

MaybeError QtShell::autostartRefusal() {
  if (auto refusal = startWithLoginRefusal(kTestBuild, executable_, QStringLiteral(TASTORA_INSTALLED_PROGRAM))) {
    return refusal->toStdString();
  }
  return std::nullopt;
}

void QtShell::exit(int code) {
  onGui(
      [this, code] {
        const auto main = windows_.find("main");
        PageBridge* bridge = main == windows_.end() ? nullptr : main->second.bridge;
        // The second request (the page's own, once its backup is written) ends the program.
        if (quitting_ || !bridge || !bridge->listening()) {
          QCoreApplication::exit(code);
          return;
        }
        // The page holds the learner's data: it hands over a last backup first. To the learner
        // the program is gone at once; a page that does not answer is not waited for long.
        quitting_ = true;
        for (auto& [label, entry] : windows_) {
          if (entry.widget) entry.widget->hide();
        }
        tray_.reset();
        bridge->sendEvent(QStringLiteral("sicherung_beenden"), QStringLiteral("{}"));
        QTimer::singleShot(kQuitBackupWait, this, [code] { QCoreApplication::exit(code); });
      },
      false);
}

MaybeError QtShell::buildTray(const TrayMenu& menu) {
  // An icon without an image shows nothing in the notification area, so the menu (and with it
  // the only way to quit while the everyday mode is on) could never be reached.
  if (icon_->isNull()) return std::string("Das Symbol für den Infobereich hat kein Bild.");
  onGui([&] { tray_ = std::make_unique<TrayIcon>(menu, *icon_, callbacks_.trayItem, callbacks_.trayClick, nullptr); },
        true);
  if (!tray_) return std::string("Das Symbol für den Infobereich konnte nicht angelegt werden.");
  return std::nullopt;
}

void QtShell::setTrayItemText(std::string_view itemId, std::string_view text) {
  onGui(
      [this, id = std::string(itemId), text = qs(text)] {
        if (tray_) tray_->setItemText(id, text);
      },
      false);
}

void QtShell::setTrayItemEnabled(std::string_view itemId, bool enabled) {
  onGui(
      [this, id = std::string(itemId), enabled] {
        if (tray_) tray_->setItemEnabled(id, enabled);
      },
      false);
}

}  // namespace tastora::shell
