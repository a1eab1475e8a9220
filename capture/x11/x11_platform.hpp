#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "tastora/capture.hpp"
#include "tastora/capture/platform.hpp"

namespace tastora::x11 {

// The capture module's platform on an X11 desktop.
//
// The hook thread reads raw XInput2 events on a connection of its own: every key press and
// release and every left, middle or right button press of all programs, without taking them from
// anyone, and the window manager's change of the active window (the foreground event). Its
// message loop is the wait on that connection beside a stop descriptor that postQuit writes.
//
// The focus watcher asks the accessibility bus (AT-SPI) which element has the focus, cross-checked
// with the X server's focus owner, and the X server for monitors and work area. The bus's own focus
// events arrive on the accessibility thread and act like Windows' focus events: they interrupt the
// typing sequence and wake the watcher.
std::shared_ptr<capture::CapturePlatform> makeX11Platform();

// The launcher over that platform. It refuses a start with the reason where the session cannot be
// observed (no X11 session, no XInput 2, no accessibility bus), reads the Caps Lock state from the
// X server, and turns the accessibility switch on for the capture run when it was off.
std::shared_ptr<CaptureLauncher> makeX11CaptureLauncher();

// The platform parts, one source file each.

// Stop descriptors of the running hook threads by thread id, so that postQuit can end the wait
// of the right one from any thread.
class StopRegistry {
 public:
  void add(std::uint32_t threadId, int fd);
  void remove(std::uint32_t threadId);
  void signal(std::uint32_t threadId);

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, int> fds_;
};

// The calling thread's hooks (hook_thread.cpp); its stop descriptor is registered in stops for
// as long as they live.
std::unique_ptr<capture::HookInstaller> openX11Hooks(StopRegistry& stops, bool acceptInjected);

// The focus watcher's session on the accessibility bus and the X server (focus_session.cpp);
// nullptr when either cannot be reached.
std::unique_ptr<capture::FocusSession> openAccessibilitySession();

}  // namespace tastora::x11
