// Starting and stopping the capture module, the hint window it shows, and the sink through which
// its threads reach the service.

#include <memory>
#include <string>

#include "json_text.hpp"
#include "operations.hpp"
#include "platform.hpp"
#include "tastora/capture.hpp"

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
      MutexLock lock(state->trayMutex);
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

  void placeHint(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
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

  MutexLock captureLock(state.captureMutex);
  if (!state.captureHandle) {
    const bool capsLock = platform::capsLockOn();
    auto launched = state.launcher->launchCapture(
        state.shared, std::make_shared<ServiceSink>(state.weak_from_this()), capsLock);
    if (!launched) return launched.error();
    LaunchedCapture& capture = launched.value();

    auto answer = capture.handshake.recvFor(state.options.handshakeTimeout);
    const auto* threadId = answer.value ? std::get_if<std::uint32_t>(&*answer.value) : nullptr;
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
    MutexLock captureLock(state.captureMutex);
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

}  // namespace ops

}  // namespace tastora
