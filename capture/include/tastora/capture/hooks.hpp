#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tastora/capture.hpp"
#include "tastora/capture/keys.hpp"
#include "tastora/capture_shared.hpp"
#include "tastora/channel.hpp"

namespace tastora::capture {

// Between a move of the focus and the examination of the element it moved to, nobody knows where
// the keys go: the next field may be a password field. Keys typed meanwhile are held here and, once
// the examination has decided, passed on if the new element is allowed and dropped otherwise.
//
// A move is a click, Tab or Enter: each may put the focus elsewhere. A focus or window event only
// tells of a move; it starts the wait as well but keeps what is held, since the keys typed right
// after a Tab belong to the field the event names. A move while keys are held drops them: they were
// typed into an element that was never examined.
class FocusGate {
 public:
  // The most a wait can hold: a second of the fastest typing, with the breaks between.
  static constexpr std::size_t kCapacity = 96;
  static constexpr std::uint32_t kHoldMs = 1000;

  explicit FocusGate(Sender<CaptureMessage> capture);

  // Hook side. A gated message: held while a decision is pending, otherwise sent if the gate is
  // open. Never allocates.
  void offer(const CaptureMessage& message, std::uint32_t t, const CaptureShared& shared) noexcept;
  // A click or focus key (move) or a focus event (!move): keys wait for the next examination.
  // `interruption`, when given, goes out at once, outside the gate, or behind the keys already
  // held.
  void await(bool move, const std::optional<CaptureMessage>& interruption,
             CaptureShared& shared) noexcept;

  // Focus watcher side. The generation to hand back with the verdict of an examination that
  // begins now.
  [[nodiscard]] std::uint64_t generation() const;
  // The verdict of the examination begun at `generation`. Stale when the focus moved or was
  // reported again since: the watcher's next examination decides, but a stale denial of a wait
  // that no move began drops what is held (those keys were typed into the element it saw).
  // Otherwise publishes `allowed` and passes on or drops what was held. True when it was not stale.
  bool decide(std::uint64_t generation, bool allowed, CaptureShared& shared);
  // How many clicks and focus keys there have been: a wake with this count unchanged was a focus
  // or window event only.
  [[nodiscard]] std::uint64_t moves() const;

 private:
  const Sender<CaptureMessage> capture_;
  mutable std::mutex mutex_;
  std::uint64_t generation_ = 0;      // guarded by mutex_
  std::uint64_t moves_ = 0;           // guarded by mutex_
  bool pending_ = false;              // guarded by mutex_
  bool waitAfterMove_ = false;        // guarded by mutex_; the pending wait began with a move
  std::vector<CaptureMessage> held_;  // guarded by mutex_; capacity reserved up front
  std::uint32_t firstHeldAt_ = 0;     // guarded by mutex_
};

// What the hook procedures work on; one per capture launch. The hook slot and any hook
// procedure in progress hold it; when the last of them lets go, the capture and wake senders
// go with it, which is what ends the forwarding thread and the focus watcher.
struct HookState {
  HookState(Sender<CaptureMessage> capture, Sender<WakeSignal> wake,
            std::shared_ptr<CaptureShared> shared, bool capsLock);

  const Sender<CaptureMessage> capture;
  const Sender<WakeSignal> wake;
  const std::shared_ptr<CaptureShared> shared;
  // Shared with the focus watcher, which decides what it holds.
  const std::shared_ptr<FocusGate> gate;

  std::mutex keysMutex;  // taken only by the keyboard hook procedure
  KeyState keys;         // guarded by keysMutex

  // A click or a focus or foreground change: the typing sequence is over, the focused element
  // must be examined again before keys count. `move`: a click (or a key) that may itself have
  // moved the focus; otherwise an event telling of a move.
  void interruptCapture(std::uint32_t t, bool move = false) const noexcept;
};

// The process-wide slot through which the hook procedures, which cannot carry context, find the
// current HookState. Each procedure call copies the reference under the lock and works on the
// copy, so that clearing the slot never pulls the state from under a running procedure.
class HookSlot {
 public:
  [[nodiscard]] std::shared_ptr<HookState> current() const noexcept;
  // Puts a new state in; the one held before is released outside the lock.
  void replace(std::shared_ptr<HookState> state);
  void clear();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<HookState> state_;  // guarded by mutex_
};

HookSlot& hookSlot();

// The bodies of the hook procedures, called by a platform layer on its hook thread for each
// event. They only translate and hand off: one slot lock, one key-state lock, at most two sends.
void onKeyboardEvent(KeyDirection direction, const RawKeyEvent& event,
                     const std::optional<KeyboardModifiers>& modifiers = std::nullopt) noexcept;
void onMouseButtonDown(std::uint32_t t) noexcept;  // left, right or middle button
void onWindowEvent(std::uint32_t t) noexcept;      // focus or foreground change
// The Caps Lock toggle as a platform reports it with each key, for platforms that cannot read it
// when the capture starts (an input-method engine knows it only from its next key).
void onCapsLockState(bool on) noexcept;
// Another program took the keyboard or the screen was locked (elsewhere), or it ended. Both end
// the typing sequence; after the end the focus is examined again before keys count.
void onKeyboardElsewhere(bool elsewhere, std::uint32_t t) noexcept;

// The hook thread's platform operations, used on that thread only. A failed installation gives
// the system's message text for the failure.
class HookInstaller {
 public:
  virtual ~HookInstaller() = default;
  virtual std::optional<std::string> installKeyboardHook() = 0;
  virtual std::optional<std::string> installMouseHook() = 0;
  virtual bool installFocusEventHook() = 0;
  virtual bool installForegroundEventHook() = 0;
  virtual void removeKeyboardHook() = 0;
  virtual void removeMouseHook() = 0;
  virtual void removeFocusEventHook() = 0;
  virtual void removeForegroundEventHook() = 0;
  virtual std::uint32_t threadId() = 0;
  // Delivers events to the hook procedures until the thread is asked to quit.
  virtual void runMessageLoop() = 0;
};

// The text a failed installation answers the start with (empty when both hooks installed).
std::string hookInstallError(const std::optional<std::string>& keyboard,
                             const std::optional<std::string>& mouse);

inline constexpr std::string_view kWindowHooksIncomplete =
    "Fokus-Beobachter konnte nicht vollständig eingerichtet werden; Prüfung läuft über "
    "Zeitabstand weiter.";

// The hook thread from installation to teardown: installs the hooks, answers the handshake,
// runs the message loop while someone listened to the answer, and removes what it installed.
// `diagnostic` receives lines for standard error.
void runHookThread(HookInstaller& hooks, Sender<HandshakeAnswer> handshake,
                   const std::function<void(std::string_view)>& diagnostic);

}  // namespace tastora::capture
