#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tastora/capture.hpp"
#include "tastora/capture/keys.hpp"
#include "tastora/capture_shared.hpp"
#include "tastora/channel.hpp"

namespace tastora::capture {

// What the hook procedures work on; one per capture launch. The hook slot and any hook
// procedure in progress hold it; when the last of them lets go, the capture and wake senders
// go with it, which is what ends the forwarding thread and the focus watcher.
struct HookState {
  HookState(Sender<CaptureMessage> capture, Sender<WakeSignal> wake,
            std::shared_ptr<CaptureShared> shared, bool capsLock);

  const Sender<CaptureMessage> capture;
  const Sender<WakeSignal> wake;
  const std::shared_ptr<CaptureShared> shared;

  std::mutex keysMutex;  // taken only by the keyboard hook procedure
  KeyState keys;         // guarded by keysMutex

  // A click or a focus or foreground change: the typing sequence is over, the focused element
  // must be examined again before keys count.
  void interruptCapture(std::uint32_t t) const noexcept;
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
void onKeyboardEvent(KeyDirection direction, const RawKeyEvent& event) noexcept;
void onMouseButtonDown(std::uint32_t t) noexcept;  // left, right or middle button
void onWindowEvent(std::uint32_t t) noexcept;      // focus or foreground change
// The Caps Lock toggle as a platform reports it with each key, for platforms that cannot read it
// when the capture starts (an input-method engine knows it only from its next key).
void onCapsLockState(bool on) noexcept;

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
