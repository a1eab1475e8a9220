// The two ways a new everyday configuration becomes current: applyConfig and the reset.

#include <string>

#include "operations.hpp"
#include "tastora/tray.hpp"

namespace tastora::ops {

void emitStatus(AppState& state) { state.shell.emitEvent(kMainWindow, "alltag-status", "null"); }

void relabelTray(AppState& state) {
  MutexLock trayLock(state.trayMutex);
  if (!state.tray) return;
  Config current;
  {
    MutexLock configLock(state.configMutex);
    current.consent = state.config.consent;
    current.paused = state.config.paused;
    current.hints = state.config.hints;
  }
  // The tray lock stays held so that overlapping relabels reach the shell in order.
  state.shell.setTrayItemText(state.tray->pause, pauseText(current));
  state.shell.setTrayItemText(state.tray->hints, hintsText(current));
}

Result<Config> applyConfig(AppState& state, Config next) {
  bool oldAutostart = false;
  {
    MutexLock lock(state.configMutex);
    oldAutostart = state.config.autostart;
  }
  const bool running = state.running.load();
  const bool start = !running && next.consent;
  const bool stop = running && !next.consent;

  if (start) {
    if (auto error = startCapture(state)) return Failure{*error};
  }
  if (auto error = saveConfig(state.configPath, next)) {
    return Failure{std::string(kSaveFailed) + *error};
  }

  auto& shared = *state.shared;
  shared.consent.store(next.consent);
  shared.paused.store(next.paused);
  shared.setHintMode(next.hints);
  shared.setExcluded(next.excluded);

  if (next.autostart != oldAutostart) {
    if (auto error = state.shell.setAutostart(next.autostart)) {
      state.writeDiagnostic("Autostart: " + *error);
    }
  }
  {
    MutexLock lock(state.configMutex);
    state.config = next;
  }
  if (stop) stopCapture(state);
  relabelTray(state);
  if (next.paused || !next.consent) hideOverlay(state);
  emitStatus(state);
  return next;
}

Result<Config> reset(AppState& state) {
  stopCapture(state);

  auto& shared = *state.shared;
  shared.consent.store(false);
  shared.paused.store(false);
  shared.setHintMode(HintMode::PerMinute);
  shared.setExcluded(defaultExcluded());
  shared.allowed.store(false);
  shared.setTip(std::nullopt);
  shared.setLastProgram("");

  Config defaults = defaultConfig();
  if (auto error = saveConfig(state.configPath, defaults)) {
    return Failure{std::string(kSaveFailed) + *error};
  }
  if (auto error = state.shell.setAutostart(false)) {
    state.writeDiagnostic("Autostart: " + *error);
  }
  {
    MutexLock lock(state.configMutex);
    state.config = defaults;
  }
  relabelTray(state);
  hideOverlay(state);
  emitStatus(state);
  return defaults;
}

}  // namespace tastora::ops
