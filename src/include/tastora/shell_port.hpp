#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tastora/result.hpp"

namespace tastora {

// One entry of the notification-area menu; a separator has no id and no text.
struct TrayEntry {
  std::string id;
  std::string text;
  bool enabled = true;
  bool separator = false;
};

struct TrayMenu {
  std::string iconId;   // "haupt"
  std::string tooltip;  // "Tastora"
  std::vector<TrayEntry> entries;
};

// The hint window's fixed properties. It starts hidden, without frame, with a transparent
// background, unfocused, always on top and absent from the task bar.
struct OverlayWindowSpec {
  std::string label = "overlay";
  std::string page = "overlay.html";
  std::string title = "Tastora Hinweis";
  int logicalWidth = 150;
  int logicalHeight = 30;
};

// Everything the service needs from the desktop shell. The Qt shell implements it.
//
// Threads: the service calls these from the shell's main thread, from command threads and from
// the capture threads. Calls marked "may run under a service lock" must not wait for the main
// thread (queue the work instead), because the main thread may be waiting for that same lock.
// The other calls are made with no service lock held and may block until the main thread has
// done them. No call may re-enter the service synchronously.
class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // Sends an event to one window by label; errors are the shell's to drop. Called from capture
  // threads for every key, so it must be cheap and must not wait for the main thread.
  virtual void emitEvent(std::string_view windowLabel, std::string_view event,
                         std::string_view payloadJson) = 0;

  // Window operations by label; failures are ignored by the service.
  virtual bool hasWindow(std::string_view label) = 0;
  virtual void showWindow(std::string_view label) = 0;
  virtual void hideWindow(std::string_view label) = 0;
  virtual void unminimizeWindow(std::string_view label) = 0;
  virtual void focusWindow(std::string_view label) = 0;
  // Shows the window at a position and size in physical screen pixels, topmost, without
  // activating it. Used for the hint window on platforms where the service has no native call.
  virtual void placeWindow(std::string_view label, int x, int y, int width, int height) = 0;

  // Creates the hint window unless a window with that label exists already (several capture
  // starts may race here; there must still be only one). Returns the shell's error text.
  virtual MaybeError createOverlayWindow(const OverlayWindowSpec& spec) = 0;
  // Lets mouse input pass through the window (click-through).
  virtual void setIgnoreMouse(std::string_view label) = 0;
  // The native window handle (HWND on Windows) or the shell's error text.
  virtual Result<std::uintptr_t> nativeHandle(std::string_view label) = 0;

  // The application configuration directory, if the shell can determine it.
  virtual std::optional<std::filesystem::path> configDirectory() = 0;

  // Switches start-with-login (launch argument "--minimized") on or off; the error text if not.
  virtual MaybeError setAutostart(bool enabled) = 0;
  // Why start-with-login cannot be switched on for this program (a German text the page shows),
  // asked before a change switches it on; nothing when it can.
  virtual MaybeError autostartRefusal() { return std::nullopt; }

  // Ends the process with an exit code.
  virtual void exit(int code) = 0;

  // Builds the notification-area icon and its menu; a failure fails the setup.
  virtual MaybeError buildTray(const TrayMenu& menu) = 0;
  // May run under a service lock.
  virtual void setTrayItemText(std::string_view itemId, std::string_view text) = 0;
  // May run under a service lock.
  virtual void setTrayItemEnabled(std::string_view itemId, bool enabled) = 0;
};

}  // namespace tastora
