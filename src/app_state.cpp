/*
 * Holds the service's shared state: the config path, a config guarded by configMutex, the shell
 * port, the capture launcher and the options. It also owns a backup store in a "Sicherungen"
 * folder beside the config file.
 */
#include "tastora/app_state.hpp"

#include <iostream>
#include <string>

namespace tastora {

AppState::AppState(std::filesystem::path path, const Config& initial, ShellPort& shellPort,
                   std::shared_ptr<CaptureLauncher> captureLauncher, ServiceOptions serviceOptions)
    : configPath(std::move(path)),
      shared(std::make_shared<CaptureShared>(initial)),
      config(initial),
      shell(shellPort),
      launcher(std::move(captureLauncher)),
      options(std::move(serviceOptions)),
      backups(std::make_unique<BackupStore>(configPath.parent_path() / "Sicherungen", shell)) {}

Config AppState::configCopy() const {
  // A copy is taken under the lock, so callers never read config while another thread changes it.
  MutexLock lock(configMutex);
  return config;
}

void AppState::writeDiagnostic(std::string_view line) const {
  // A diagnostic callback in the options receives every line in place of standard error.
  if (options.diagnostic) {
    options.diagnostic(line);
    return;
  }
  // One write per line, so that lines from different threads do not interleave.
  std::string text(line);
  text.push_back('\n');
  std::cerr << text << std::flush;
}

}  // namespace tastora
