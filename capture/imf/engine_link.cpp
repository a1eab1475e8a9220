#include "engine_link.hpp"

#include <unistd.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "keycodes.hpp"
#include "tastora/capture/hooks.hpp"

namespace tastora::imf {

namespace {

using capture::KeyDirection;
using capture::RawKeyEvent;

// X keycodes are evdev codes + 8.
constexpr std::uint32_t kEvdevOffset = 8;

void pressIndex(std::uint16_t index, KeyDirection direction, std::uint32_t t) {
  const std::uint32_t flags = (index & capture::kExtended) != 0 ? capture::kFlagExtended : 0;
  capture::onKeyboardEvent(direction,
                           RawKeyEvent{static_cast<std::uint32_t>(index & 0xFF), flags, t});
}

}  // namespace

void forgetPressedKeys() noexcept {
  const auto state = capture::hookSlot().current();
  if (!state) return;
  std::lock_guard lock(state->keysMutex);
  const bool capsLock = state->keys.capsLock;
  state->keys = capture::KeyState{};
  state->keys.capsLock = capsLock;
}

namespace {

void deliverKey(const Key& key) {
  capture::onCapsLockState((key.flags & kKeyCapsLock) != 0);
  const auto direction = (key.flags & kKeyRelease) != 0 ? KeyDirection::Up : KeyDirection::Down;
  pressIndex(scanIndexForEvdev(key.evdevCode), direction, key.time);
}

// While the gate is closed the engine sends no keys, so the core's key state has not seen the
// hotkey's modifiers: the whole chord is played to it, ending with the modifiers up again.
void deliverPauseHotkey(std::uint32_t t) {
  forgetPressedKeys();
  constexpr std::uint16_t kControlLeft = 0x1D;
  constexpr std::uint16_t kAltLeft = 0x38;
  constexpr std::uint16_t kP = 0x19;
  for (const auto index : {kControlLeft, kAltLeft, kP}) pressIndex(index, KeyDirection::Down, t);
  for (const auto index : {kP, kAltLeft, kControlLeft}) pressIndex(index, KeyDirection::Up, t);
}

}  // namespace

EngineFacts EngineLink::facts() const {
  std::lock_guard lock(mutex_);
  return facts_;
}

EngineFacts EngineLink::factsOnceAnchored(std::chrono::milliseconds within) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, within, [this] {
    return !facts_.connected || !facts_.focused || hintAnchor(facts_).has_value();
  });
  return facts_;
}

void EngineLink::queueToEngine(Record record) {
  std::lock_guard lock(mutex_);
  // Only the newest hint matters; an engine that is not there gets none.
  if (!facts_.connected) return;
  outbox_.push_back(std::move(record));
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
  }
}

void EngineLink::setWakeFd(int fd) {
  std::lock_guard lock(mutex_);
  wakeFd_ = fd;
}

std::vector<Record> EngineLink::takeQueued() {
  std::lock_guard lock(mutex_);
  return std::exchange(outbox_, {});
}

void EngineLink::connected(bool on) {
  {
    std::lock_guard lock(mutex_);
    facts_.connected = on;
    if (!on) {
      // Without an engine nothing is known of the field.
      EngineFacts none;
      none.focusSerial = facts_.focusSerial + 1;
      facts_ = std::move(none);
      outbox_.clear();
    }
  }
  changed_.notify_all();
}

void EngineLink::hello(const Hello& hello) {
  {
    std::lock_guard lock(mutex_);
    facts_.framework = hello.framework;
  }
  changed_.notify_all();
}

bool EngineLink::focus(const Focus& focus) {
  std::unique_lock lock(mutex_);
  const bool focused = (focus.flags & kFocusIn) != 0;
  const bool privateField = (focus.flags & (kFocusPassword | kFocusPin | kFocusSensitive)) != 0;
  const bool newField = focused && (!facts_.focused || (focus.flags & kFocusNew) != 0);
  const bool changed = newField || focused != facts_.focused || privateField != facts_.privateField;
  if (newField) ++facts_.focusSerial;
  facts_.focused = focused;
  facts_.privateField = privateField;
  facts_.purposeExact = focused && (focus.flags & kFocusPurposeExact) != 0;
  facts_.caret.reset();
  if (focused && (focus.flags & kFocusCaret) != 0 && focus.height > 0) {
    facts_.caret =
        capture::Rect{focus.x, focus.y, focus.x + std::max(focus.width, 1), focus.y + focus.height};
  }
  lock.unlock();
  changed_.notify_all();
  return changed;
}

std::optional<capture::Rect> hintAnchor(const EngineFacts& facts) {
  if (facts.caret) return facts.caret;
  if (facts.connected && facts.focused && facts.framework == "fcitx5") {
    return capture::Rect{0, 0, 1, 1};
  }
  return std::nullopt;
}

std::string routeName(const EngineFacts& facts) {
  if (!facts.connected) return "wayland";
  return facts.framework == "fcitx5" ? "fcitx5" : "ibus";
}

EngineLink& engineLink() {
  static EngineLink link;
  return link;
}

std::uint16_t scanIndexForEvdev(std::uint16_t evdevCode) {
  return x11::scanIndexForKeycode(evdevCode + kEvdevOffset);
}

void deliverRecord(const Record& record, EngineLink& link) {
  std::visit(
      [&link](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Hello>) {
          link.hello(r);
        } else if constexpr (std::is_same_v<T, Key>) {
          deliverKey(r);
        } else if constexpr (std::is_same_v<T, Focus>) {
          if (link.focus(r)) capture::onWindowEvent(r.time);
        } else if constexpr (std::is_same_v<T, Interrupt>) {
          capture::onMouseButtonDown(r.time);
        } else if constexpr (std::is_same_v<T, PauseHotkey>) {
          deliverPauseHotkey(r.time);
        }
        // Gate and hint records go the other way; a peer that sends them is ignored.
      },
      record);
}

}  // namespace tastora::imf
