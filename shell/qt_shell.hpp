#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "page_bridge.hpp"
#include "tastora/shell_port.hpp"

class QWidget;
class QIcon;

namespace tastora::shell {

class EngineModule;
class TrayIcon;

// The service's view of the desktop: windows by label, events, tray, autostart and exit, carried
// out with Qt. Every widget call happens on the GUI thread; calls from other threads are queued
// (events, tray texts, exit) or wait for the GUI thread (the rest), as the port's contract allows.
class QtShell final : public QObject, public ShellPort {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(const std::string&)> trayItem;
    std::function<void()> trayClick;
  };

  QtShell(QString webRoot, QString executable, const QIcon& icon, Callbacks callbacks);
  ~QtShell() override;

  // The main window with its bridge; the web view joins later (see MainWindow).
  void registerMainWindow(QWidget* window, PageBridge* bridge);
  // The engine for windows the service creates later (the hint window).
  void setEngine(EngineModule* engine);
  // Starts the web engine and loads the trainer page, unless that happened already; it must set
  // the engine. An autostart without the everyday mode leaves the engine off until something
  // needs it: the main window shown, or the hint window created.
  void setEngineStarter(std::function<void()> start);
  // After the event loop ended, calls from other threads are dropped instead of waiting for it.
  void shutDown();
  // Deletes the windows the shell created itself (the hint window); before the engine goes.
  void deleteWindows();
  TrayIcon* tray() const;

  void emitEvent(std::string_view windowLabel, std::string_view event, std::string_view payloadJson) override;
  bool hasWindow(std::string_view label) override;
  void showWindow(std::string_view label) override;
  void hideWindow(std::string_view label) override;
  void unminimizeWindow(std::string_view label) override;
  void focusWindow(std::string_view label) override;
  void placeWindow(std::string_view label, int x, int y, int width, int height) override;
  MaybeError createOverlayWindow(const OverlayWindowSpec& spec) override;
  void setIgnoreMouse(std::string_view label) override;
  Result<std::uintptr_t> nativeHandle(std::string_view label) override;
  std::optional<std::filesystem::path> configDirectory() override;
  MaybeError setAutostart(bool enabled) override;
  MaybeError autostartRefusal() override;
  void exit(int code) override;
  MaybeError buildTray(const TrayMenu& menu) override;
  void setTrayItemText(std::string_view itemId, std::string_view text) override;
  void setTrayItemEnabled(std::string_view itemId, bool enabled) override;

 private:
  struct Window {
    QPointer<QWidget> widget;
    PageBridge* bridge = nullptr;
  };

  void onGui(std::function<void()> work, bool wait);
  QWidget* window(std::string_view label) const;

  const QString webRoot_;
  const QString executable_;
  const std::optional<std::filesystem::path> configDir_;
  Callbacks callbacks_;
  std::unique_ptr<QIcon> icon_;
  EngineModule* engine_ = nullptr;
  std::function<void()> startEngine_;
  std::map<std::string, Window, std::less<>> windows_;  // GUI thread only
  std::unique_ptr<TrayIcon> tray_;
  std::atomic<bool> shutDown_{false};
  bool quitting_ = false;  // GUI thread only
};

}  // namespace tastora::shell
