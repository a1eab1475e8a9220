#include "tastora/capture/hooks.hpp"

namespace tastora::capture {

HookState::HookState(Sender<CaptureMessage> captureSender, Sender<WakeSignal> wakeSender,
                     std::shared_ptr<CaptureShared> sharedRecord, bool capsLock)
    : capture(std::move(captureSender)),
      wake(std::move(wakeSender)),
      shared(std::move(sharedRecord)) {
  keys.capsLock = capsLock;
}

void HookState::interruptCapture(std::uint32_t t) const noexcept {
  try {
    shared->allowed.exchange(false);
    if (shared->consent.load() && !shared->paused.load()) {
      capture.send(AlltagKeyEvent{AlltagKeyEvent::Kind::Break, {}, false, false, false, t});
    }
    wake.send(WakeSignal{});
  } catch (...) {
    // Only a failed growth of a channel can land here; the event is then lost, never the input.
  }
}

std::shared_ptr<HookState> HookSlot::current() const noexcept {
  std::lock_guard lock(mutex_);
  return state_;
}

void HookSlot::replace(std::shared_ptr<HookState> state) {
  {
    std::lock_guard lock(mutex_);
    state_.swap(state);
  }
  // `state` now holds the previous one, released here without the slot lock.
}

void HookSlot::clear() { replace(nullptr); }

HookSlot& hookSlot() {
  static HookSlot slot;
  return slot;
}

void onKeyboardEvent(KeyDirection direction, const RawKeyEvent& event) noexcept {
  if (direction == KeyDirection::None) return;
  const auto state = hookSlot().current();
  if (!state) return;
  KeyOutcome outcome;
  {
    std::lock_guard lock(state->keysMutex);
    outcome = translateKey(state->keys, *state->shared, direction, event);
  }
  try {
    for (std::uint8_t i = 0; i < outcome.count; ++i) {
      const KeyMessage& out = outcome.messages[i];
      if (!out.gated || captureGateOpen(*state->shared)) state->capture.send(out.message);
    }
  } catch (...) {
    // A failed growth of the channel drops the message; the input itself always passes on.
  }
}

void onMouseButtonDown(std::uint32_t t) noexcept {
  if (const auto state = hookSlot().current()) state->interruptCapture(t);
}

void onWindowEvent(std::uint32_t t) noexcept {
  if (const auto state = hookSlot().current()) state->interruptCapture(t);
}

void onCapsLockState(bool on) noexcept {
  const auto state = hookSlot().current();
  if (!state) return;
  std::lock_guard lock(state->keysMutex);
  state->keys.capsLock = on;
}

std::string hookInstallError(const std::optional<std::string>& keyboard,
                             const std::optional<std::string>& mouse) {
  if (keyboard && mouse) {
    return "Tastatur- und Maus-Hook konnten nicht eingerichtet werden. (" + *keyboard + "; " +
           *mouse + ")";
  }
  if (keyboard) return "Der Tastatur-Hook konnte nicht eingerichtet werden. (" + *keyboard + ")";
  if (mouse) return "Der Maus-Hook konnte nicht eingerichtet werden. (" + *mouse + ")";
  return {};
}

// The handshake is taken by value on purpose: the thread owns it and lets go of it when it returns,
// so a starter still waiting learns that no answer will come.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void runHookThread(HookInstaller& hooks, Sender<HandshakeAnswer> handshake,
                   const std::function<void(std::string_view)>& diagnostic) {
  const auto keyboardError = hooks.installKeyboardHook();
  const auto mouseError = hooks.installMouseHook();
  if (keyboardError || mouseError) {
    // Half a capture would report keys but miss the clicks that end a typing sequence.
    if (!keyboardError) hooks.removeKeyboardHook();
    if (!mouseError) hooks.removeMouseHook();
    auto text = hookInstallError(keyboardError, mouseError);
    diagnostic(text);
    handshake.send(std::move(text));
    return;
  }

  const bool focusHook = hooks.installFocusEventHook();
  const bool foregroundHook = hooks.installForegroundEventHook();
  // Without them the focus watcher's regular re-examination still notices every switch.
  if (!focusHook || !foregroundHook) diagnostic(kWindowHooksIncomplete);

  // A failed send means the starter gave up waiting: nobody would ever stop this loop.
  if (handshake.send(hooks.threadId())) hooks.runMessageLoop();

  hooks.removeKeyboardHook();
  hooks.removeMouseHook();
  if (focusHook) hooks.removeFocusEventHook();
  if (foregroundHook) hooks.removeForegroundEventHook();
}

}  // namespace tastora::capture
