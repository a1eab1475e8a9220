#include "tastora/service.hpp"

#include <algorithm>
#include <system_error>

#include "json_strict.hpp"
#include "operations.hpp"
#include "platform.hpp"
#include "tastora/program_match.hpp"

namespace tastora {

namespace {

const OverlayWindowSpec kOverlay{};

// What the capture module reaches the service through. It holds the state weakly, so that a
// capture thread outliving the service finds nothing to call.
class ServiceSink final : public CaptureSink {
 public:
  explicit ServiceSink(std::weak_ptr<AppState> state) : state_(std::move(state)) {}

  void key(const AlltagKeyEvent& event) override {
    if (auto state = state_.lock()) {
      state->shell.emitEvent(ops::kMainWindow, "alltag-key", keyEventToJson(event));
    }
  }

  void pausedChanged(bool paused) override {
    if (auto state = state_.lock()) {
      Config next = state->configCopy();
      next.paused = paused;
      (void)ops::applyConfig(*state, std::move(next));
    }
  }

  void programChanged(std::string_view programName, bool allowed) override {
    if (!allowed || programName.empty()) return;
    if (auto state = state_.lock()) {
      std::lock_guard lock(state->trayMutex);
      if (!state->tray) return;
      state->shell.setTrayItemText(state->tray->exclude, excludeText(programName));
      state->shell.setTrayItemEnabled(state->tray->exclude, true);
    }
  }

  void showHint(std::string_view text) override {
    if (auto state = state_.lock()) {
      const nlohmann::ordered_json payload = std::string(text);
      state->shell.emitEvent(kOverlay.label, "hint", json_text::dumpCompact(payload));
    }
  }

  void placeHint(std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height) override {
    if (auto state = state_.lock()) {
      const auto handle = state->overlay.load();
      if (handle == 0) return;
      if (!platform::placeNativeWindow(handle, x, y, width, height)) {
        state->shell.placeWindow(kOverlay.label, x, y, width, height);
      }
    }
  }

  void hideHint() override {
    if (auto state = state_.lock()) ops::hideOverlay(*state);
  }

 private:
  std::weak_ptr<AppState> state_;
};

}  // namespace

namespace ops {

void hideOverlay(AppState& state) {
  const auto handle = state.overlay.load();
  if (handle == 0) return;
  if (!platform::hideNativeWindow(handle)) state.shell.hideWindow(kOverlay.label);
}

void showTrainer(ShellPort& shell) {
  if (!shell.hasWindow(kMainWindow)) return;
  shell.unminimizeWindow(kMainWindow);
  shell.showWindow(kMainWindow);
  shell.focusWindow(kMainWindow);
}

void emitStatus(AppState& state) { state.shell.emitEvent(kMainWindow, "alltag-status", "null"); }

void relabelTray(AppState& state) {
  std::lock_guard trayLock(state.trayMutex);
  if (!state.tray) return;
  Config current;
  {
    std::lock_guard configLock(state.configMutex);
    current.consent = state.config.consent;
    current.paused = state.config.paused;
    current.hints = state.config.hints;
  }
  // The tray lock stays held so that overlapping relabels reach the shell in order.
  state.shell.setTrayItemText(state.tray->pause, pauseText(current));
  state.shell.setTrayItemText(state.tray->hints, hintsText(current));
}

MaybeError startCapture(AppState& state) {
  // The hint window is made before and outside the capture lock: the shell may have to wait for
  // its main thread to create it, and the main thread may itself be waiting to stop the capture.
  if (state.overlay.load() == 0) {
    if (auto error = state.shell.createOverlayWindow(kOverlay)) {
      return "Hinweisfenster konnte nicht erzeugt werden: " + *error;
    }
    state.shell.setIgnoreMouse(kOverlay.label);
    auto handle = state.shell.nativeHandle(kOverlay.label);
    if (!handle) return "Hinweisfenster-Handle fehlt: " + handle.error();
    platform::addOverlayExStyle(handle.value());
    state.overlay.store(handle.value());
  }

  std::lock_guard captureLock(state.captureMutex);
  if (!state.captureHandle) {
    const bool capsLock = platform::capsLockOn();
    auto launched = state.launcher->launchCapture(
        state.shared, std::make_shared<ServiceSink>(state.weak_from_this()), capsLock);
    if (!launched) return launched.error();
    LaunchedCapture& capture = launched.value();

    auto answer = capture.handshake.recvFor(state.options.handshakeTimeout);
    const auto* threadId =
        answer.value ? std::get_if<std::uint32_t>(&*answer.value) : nullptr;
    if (threadId) {
      state.captureHandle = CaptureHandle{std::move(capture.hookThread), *threadId};
      // Lets the focus watcher examine the foreground at once instead of at its next tick.
      capture.wake.send(WakeSignal{});
    } else if (answer.value) {
      state.launcher->clearHookSlot();
      capture.hookThread->join();
      return std::get<std::string>(*answer.value);
    } else {
      // No answer in time, or the hook thread ended without one: it is left to itself.
      state.launcher->clearHookSlot();
      return std::string("Der Tastatur-Hook hat nicht geantwortet.");
    }
  }
  state.running.store(true);
  return std::nullopt;
}

void stopCapture(AppState& state) {
  hideOverlay(state);
  std::optional<CaptureHandle> taken;
  {
    std::lock_guard captureLock(state.captureMutex);
    if (state.running.load()) {
      taken.swap(state.captureHandle);
      state.launcher->clearHookSlot();
      if (taken) {
        taken->thread->postQuit(taken->threadId);
        taken->thread->join();
      }
    }
    state.running.store(false);
    state.shared->allowed.store(false);
  }
}

Result<Config> applyConfig(AppState& state, Config next) {
  bool oldAutostart = false;
  {
    std::lock_guard lock(state.configMutex);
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
    std::lock_guard lock(state.configMutex);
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
    std::lock_guard lock(state.configMutex);
    state.config = defaults;
  }
  relabelTray(state);
  hideOverlay(state);
  emitStatus(state);
  return defaults;
}

}  // namespace ops

std::string_view platformName() { return platform::name(); }

std::filesystem::path resolveConfigPath(const std::optional<std::filesystem::path>& configDir) {
  if (configDir && !configDir->empty()) return *configDir / "alltag.json";
  std::error_code error;
  auto temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary.clear();
  return temporary / "tastora-app" / "alltag.json";
}

bool hasMinimizedFlag(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--minimized") != args.end();
}

Service::Service(ShellPort& shell, std::shared_ptr<CaptureLauncher> launcher,
                 ServiceOptions options)
    : shell_(shell), launcher_(std::move(launcher)), options_(std::move(options)) {}

Service::~Service() {
  if (auto current = state()) ops::stopCapture(*current);
}

std::shared_ptr<AppState> Service::state() const {
  std::lock_guard lock(stateMutex_);
  return state_;
}

MaybeError Service::setup(const std::vector<std::string>& args) {
  if (state()) return std::string("Der Dienst ist bereits eingerichtet.");
  const auto path = resolveConfigPath(shell_.configDirectory());
  const Config config = loadConfig(path);
  auto created = std::make_shared<AppState>(path, config, shell_, launcher_, options_);
  {
    std::lock_guard lock(stateMutex_);
    state_ = created;
  }
  if (auto error = shell_.buildTray(initialTrayMenu(config))) return error;
  {
    std::lock_guard lock(created->trayMutex);
    created->tray.emplace();
  }
  if (hasMinimizedFlag(args)) shell_.hideWindow(ops::kMainWindow);
  if (config.consent) {
    if (auto error = ops::startCapture(*created)) {
      created->writeDiagnostic("Alltagsmodus: " + *error);
    }
  }
  return std::nullopt;
}

Result<std::string> Service::dispatch(std::string_view command, std::string_view argsJson) {
  auto current = state();
  if (!current) return Failure{"Der Dienst ist noch nicht bereit."};
  return ops::runCommand(*current, command, argsJson);
}

bool Service::closeRequested(std::string_view windowLabel) {
  if (windowLabel != ops::kMainWindow) return false;
  auto current = state();
  if (!current) return false;
  bool consent = false;
  {
    std::lock_guard lock(current->configMutex);
    consent = current->config.consent;
  }
  if (consent) {
    shell_.hideWindow(ops::kMainWindow);
    return true;
  }
  ops::stopCapture(*current);
  return false;
}

void Service::trayMenuActivated(std::string_view itemId) {
  auto current = state();
  if (!current) return;
  // Errors of applyConfig are dropped here: the menu has nowhere to show them, and its texts
  // stay as they were because relabelling belongs to a successful change.
  if (itemId == tray_id::open) {
    ops::showTrainer(shell_);
  } else if (itemId == tray_id::pause) {
    Config next = current->configCopy();
    if (!next.consent) {
      // Consent is given in the trainer's everyday panel, not from the tray.
      ops::showTrainer(shell_);
      return;
    }
    next.paused = !next.paused;
    (void)ops::applyConfig(*current, std::move(next));
  } else if (itemId == tray_id::hints) {
    Config next = current->configCopy();
    next.hints = next.hints == HintMode::Off ? HintMode::PerMinute : HintMode::Off;
    (void)ops::applyConfig(*current, std::move(next));
  } else if (itemId == tray_id::exclude) {
    const std::string program = current->shared->lastProgram();
    if (program.empty()) return;
    Config next = current->configCopy();
    if (isExcluded(program, next.excluded)) return;
    next.excluded.push_back(program);
    (void)ops::applyConfig(*current, std::move(next));
  } else if (itemId == tray_id::quit) {
    quit();
  }
}

void Service::trayIconClicked() { showTrainer(); }

void Service::secondInstanceStarted() { showTrainer(); }

void Service::showTrainer() { ops::showTrainer(shell_); }

void Service::quit() {
  if (auto current = state()) ops::stopCapture(*current);
  shell_.exit(0);
}

namespace {
const std::string kNotReady = "Der Dienst ist noch nicht bereit.";
}

Result<Config> Service::applyConfig(Config config) {
  auto current = state();
  if (!current) return Failure{kNotReady};
  return ops::applyConfig(*current, std::move(config));
}

Result<Config> Service::reset() {
  auto current = state();
  if (!current) return Failure{kNotReady};
  return ops::reset(*current);
}

MaybeError Service::startCapture() {
  auto current = state();
  if (!current) return kNotReady;
  return ops::startCapture(*current);
}

void Service::stopCapture() {
  if (auto current = state()) ops::stopCapture(*current);
}

}  // namespace tastora
