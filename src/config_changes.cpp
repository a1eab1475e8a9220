// The two ways a new everyday configuration becomes current: applyConfig and the reset.

#include <optional>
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

namespace {

// The shared record's part of a configuration.
void share(CaptureShared& shared, const Config& next) {
  shared.consent.store(next.consent);
  shared.paused.store(next.paused);
  shared.setHintMode(next.hints);
  shared.setExcluded(next.excluded);
}

}  // namespace

Result<Config> applyConfig(AppState& state, Config next) {
  const bool running = state.running.load();
  const bool start = !running && next.consent;
  const bool stop = running && !next.consent;

  if (start) {
    if (auto error = startCapture(state)) return Failure{*error};
  }
  bool oldAutostart = false;
  std::optional<std::string> saveError;
  bool pauseKept = false;
  {
    MutexLock change(state.changeMutex);
    const Config current = state.configCopy();
    oldAutostart = current.autostart;
    saveError = saveConfig(state.configPath, next);
    if (saveError) {
      // A pause stays in force when it cannot be saved (the pause hotkey has already stopped the
      // counting), and so does a pause that cannot be lifted: what is counted errs on the side of
      // privacy, and tray, page and the next successful save all say paused.
      const bool paused = current.paused || next.paused;
      state.shared->paused.store(paused);
      pauseKept = paused != current.paused;
      if (pauseKept) {
        MutexLock lock(state.configMutex);
        state.config.paused = true;
      }
    } else {
      share(*state.shared, next);
      MutexLock lock(state.configMutex);
      state.config = next;
    }
  }
  if (saveError) {
    if (pauseKept) {
      relabelTray(state);
      hideOverlay(state);
      emitStatus(state);
    }
    return Failure{std::string(kSaveFailed) + *saveError};
  }

  if (next.autostart != oldAutostart) {
    if (auto error = state.shell.setAutostart(next.autostart)) {
      state.writeDiagnostic("Autostart: " + *error);
    }
  }
  if (stop) stopCapture(state);
  relabelTray(state);
  if (next.paused || !next.consent) hideOverlay(state);
  emitStatus(state);
  return next;
}

Result<Config> reset(AppState& state) {
  stopCapture(state);

  Config defaults = defaultConfig();
  {
    MutexLock change(state.changeMutex);
    auto& shared = *state.shared;
    shared.consent.store(false);
    shared.paused.store(false);
    shared.setHintMode(HintMode::PerMinute);
    shared.setExcluded(defaultExcluded());
    shared.allowed.store(false);
    shared.setTip(std::nullopt);
    shared.setLastProgram("");

    if (auto error = saveConfig(state.configPath, defaults)) {
      return Failure{std::string(kSaveFailed) + *error};
    }
    MutexLock lock(state.configMutex);
    state.config = defaults;
  }
  if (auto error = state.shell.setAutostart(false)) {
    state.writeDiagnostic("Autostart: " + *error);
  }
  relabelTray(state);
  hideOverlay(state);
  emitStatus(state);
  return defaults;
}

}  // namespace tastora::ops
