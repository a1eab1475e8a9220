#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "tastora/capture/focus.hpp"
#include "tastora/capture/hooks.hpp"
#include "tastora/result.hpp"

namespace tastora::capture {

// The capture module's seam to an operating system (Windows, X11, or the simulated desktop of the
// tests). The launcher drives the threads; a platform supplies what happens on them.
class CapturePlatform {
 public:
  virtual ~CapturePlatform() = default;

  // Called on the new hook thread "alltag-hook"; the installer is used and destroyed there.
  virtual std::unique_ptr<HookInstaller> openHooks() = 0;
  // Ends the message loop of the hook thread with this id. Any thread; failures are ignored.
  virtual void postQuit(std::uint32_t threadId) = 0;
  // Called on the focus watcher "alltag-fokus" at its start; null when the accessibility service
  // is unavailable, which leaves every focused element not allowed for this capture run.
  virtual std::unique_ptr<FocusSession> openFocusSession() = 0;

  // Starts a named thread; the system's error text when it refuses.
  virtual Result<std::thread> startThread(std::string_view name, std::function<void()> body);
  // The focus watcher's monotonic clock.
  virtual std::chrono::steady_clock::time_point now() const;
  // One line for standard error (hook installation problems).
  virtual void diagnostic(std::string_view line);
};

// Names the calling thread for debuggers and process viewers; one source file per system.
void nameCurrentThread(std::string_view name);

}  // namespace tastora::capture
