#include "tastora/capture/hooks.hpp"

namespace tastora::capture {

FocusGate::FocusGate(Sender<CaptureMessage> capture) : capture_(std::move(capture)) {
  held_.reserve(kCapacity);
}

void FocusGate::offer(const CaptureMessage& message, std::uint32_t t,
                      const CaptureShared& shared) noexcept {
  try {
    std::lock_guard lock(mutex_);
    if (!pending_) {
      if (captureGateOpen(shared)) capture_.send(message);
      return;
    }
    if (held_.empty()) firstHeldAt_ = t;
    // Beyond a second, or beyond the room reserved, keys are dropped: a wait that long means the
    // examination is in trouble, and nothing may pass before it decides.
    if (held_.size() < kCapacity && t - firstHeldAt_ <= kHoldMs) held_.push_back(message);
  } catch (...) {
    // A failed growth of the channel drops the message; the input itself always passes on.
  }
}

void FocusGate::await(bool move, const std::optional<CaptureMessage>& interruption,
                      CaptureShared& shared) noexcept {
  try {
    std::lock_guard lock(mutex_);
    ++generation_;
    if (move) ++moves_;
    shared.allowed.store(false);
    if (move && pending_) held_.clear();
    if (move || !pending_) waitAfterMove_ = move;
    if (interruption) {
      // An event that tells of the move being waited for comes after keys already held for it;
      // its break takes its place among them, so that the page gets them in the order typed.
      if (pending_ && !held_.empty()) {
        if (held_.size() < kCapacity) held_.push_back(*interruption);
      } else {
        capture_.send(*interruption);
      }
    }
    pending_ = true;
  } catch (...) {
  }
}

std::uint64_t FocusGate::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

std::uint64_t FocusGate::moves() const {
  std::lock_guard lock(mutex_);
  return moves_;
}

bool FocusGate::decide(std::uint64_t generation, bool allowed, CaptureShared& shared) {
  std::lock_guard lock(mutex_);
  if (generation != generation_) {
    // A later focus event made this verdict stale. When no click or focus key began the wait, the
    // keys held were typed where the focus had moved by itself, into the element this verdict saw:
    // if that was blocked, none of them may pass under the next element's verdict (the few typed
    // after the later event go with them). After a move they belong to the element it led to,
    // which the next verdict judges.
    if (!allowed && !waitAfterMove_) held_.clear();
    return false;
  }
  shared.allowed.store(allowed);
  if (pending_ && captureGateOpen(shared)) {
    for (const auto& message : held_) capture_.send(message);
  }
  held_.clear();
  pending_ = false;
  return true;
}

HookState::HookState(Sender<CaptureMessage> captureSender, Sender<WakeSignal> wakeSender,
                     std::shared_ptr<CaptureShared> sharedRecord, bool capsLock)
    : capture(std::move(captureSender)),
      wake(std::move(wakeSender)),
      shared(std::move(sharedRecord)),
      gate(std::make_shared<FocusGate>(capture)) {
  keys.capsLock = capsLock;
  // A lock seen by an earlier launch is no longer watched; the platform reports one that holds.
  shared->keyboardElsewhere.store(false);
}

void HookState::interruptCapture(std::uint32_t t, bool move) const noexcept {
  try {
    std::optional<CaptureMessage> interruption;
    if (shared->consent.load() && !shared->paused.load()) {
      interruption = AlltagKeyEvent{AlltagKeyEvent::Kind::Break, {}, false, false, false, t};
    }
    gate->await(move, interruption, *shared);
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

void onKeyboardEvent(KeyDirection direction, const RawKeyEvent& event,
                     const std::optional<KeyboardModifiers>& modifiers) noexcept {
  if (direction == KeyDirection::None) return;
  const auto state = hookSlot().current();
  if (!state) return;
  KeyOutcome outcome;
  {
    std::lock_guard lock(state->keysMutex);
    outcome = translateKey(state->keys, *state->shared, direction, event, modifiers);
  }
  try {
    for (std::uint8_t i = 0; i < outcome.count; ++i) {
      const KeyMessage& out = outcome.messages[i];
      if (out.gated) {
        state->gate->offer(out.message, event.time, *state->shared);
      } else {
        state->capture.send(out.message);
      }
    }
    if (outcome.movesFocus) {
      // The key's own break went out above; the wait for the next field needs no second one.
      state->gate->await(true, std::nullopt, *state->shared);
      state->wake.send(WakeSignal{});
    }
  } catch (...) {
    // A failed growth of the channel drops the message; the input itself always passes on.
  }
}

void onMouseButtonDown(std::uint32_t t) noexcept {
  if (const auto state = hookSlot().current()) state->interruptCapture(t, true);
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

void onKeyboardElsewhere(bool elsewhere, std::uint32_t t) noexcept {
  const auto state = hookSlot().current();
  if (!state) return;
  // Set before the break goes out, so that no key of the lock passes between them.
  state->shared->keyboardElsewhere.store(elsewhere);
  state->interruptCapture(t);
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
