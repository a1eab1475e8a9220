#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tastora/app_state.hpp"
#include "tastora/capture.hpp"
#include "tastora/config.hpp"
#include "tastora/mutex.hpp"
#include "tastora/result.hpp"
#include "tastora/shell_port.hpp"

namespace tastora {

// "windows" or "linux", as reported by alltag_status.
std::string_view platformName();

// Where alltag.json lives: the configuration directory, or "tastora-app" under the system
// temporary directory when the shell knows none.
std::filesystem::path resolveConfigPath(const std::optional<std::filesystem::path>& configDir);

// Whether an argument equals "--minimized" exactly.
bool hasMinimizedFlag(const std::vector<std::string>& args);

// The service core as the shell drives it. All entry points are thread-safe; the shell calls
// setup once on its main thread before it delivers any command, and keeps the Service (and
// itself) alive until the process ends.
class Service {
 public:
  Service(ShellPort& shell, std::shared_ptr<CaptureLauncher> launcher, ServiceOptions options = {});
  ~Service();  // stops the capture
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Resolves and loads alltag.json, creates the state, builds the tray, hides "main" for
  // "--minimized" and starts the capture when consent is stored. The error fails the start.
  MaybeError setup(const std::vector<std::string>& args);

  // Runs a command by name with its JSON argument object (empty text counts as {}); the JSON
  // result text, or the error text for the page.
  Result<std::string> dispatch(std::string_view command, std::string_view argsJson);

  // A close request of a window: true when the close must be vetoed (the window is then hidden).
  bool closeRequested(std::string_view windowLabel);

  // A tray menu entry was chosen; unknown ids are ignored.
  void trayMenuActivated(std::string_view itemId);
  // The tray icon got a left click (on release).
  void trayIconClicked();
  // A second copy of the program was started.
  void secondInstanceStarted();

  // Un-minimises, shows and focuses "main".
  void showTrainer();
  // Stops the capture and ends the process with exit code 0.
  void quit();

  // The operations behind the entry points above.
  Result<Config> applyConfig(Config config);
  Result<Config> reset();
  MaybeError startCapture();
  void stopCapture();

  // Null before setup.
  [[nodiscard]] std::shared_ptr<AppState> state() const;

 private:
  ShellPort& shell_;
  std::shared_ptr<CaptureLauncher> launcher_;
  ServiceOptions options_;
  mutable Mutex stateMutex_;
  std::shared_ptr<AppState> state_ TASTORA_GUARDED_BY(stateMutex_);
};

}  // namespace tastora
