#include "hook_bridge.hpp"

#include "keycodes.hpp"
#include "tastora/capture/hooks.hpp"

namespace tastora::x11 {

namespace {

using capture::KeyDirection;

constexpr std::uint16_t kBackspaceIndex = 0x0E;

// The keyboard map's state decides, not the physical keys: remapped modifiers, a Caps Lock moved to
// another key, a third level on a key other than AltGr.
std::optional<capture::KeyboardModifiers> modifiersOf(const RawEvent& event) {
  if (!event.modsKnown) return std::nullopt;
  return capture::KeyboardModifiers{
      (event.mods & kModShift) != 0,
      (event.mods & kModControl) != 0,
      (event.mods & kModAlt) != 0,
      (event.mods & kModLevel3) != 0,
      (event.mods & kModMeta) != 0,
      (event.mods & kModCapsLock) != 0,
      event.level,
  };
}

}  // namespace

void HookBridge::onRawEvent(const RawEvent& event) {
  // The focused program has seen the server's repeats of a held Backspace by now, each deleting a
  // character; they are delivered first, with the times the server made them at. Repeats of other
  // keys are left out: a repeated letter is nothing and a repeated break adds nothing to one.
  repeats_.catchUp(event.time, [this](std::uint32_t keycode, std::uint32_t t) {
    if (scanIndexForKeycode(keycode) == kBackspaceIndex) {
      capture::onKeyboardEvent(KeyDirection::Down, keyEvent(keycode, t, injectedDown_[keycode]));
    }
  });
  switch (event.kind) {
    case RawEvent::Kind::KeyDown:
      if (event.detail < injectedDown_.size()) injectedDown_[event.detail] = event.injected;
      repeats_.press(event.detail, event.time);
      // A modifier of the map says nothing of its own, wherever it sits (Neo's level-3 key is the
      // # key); its effect comes with the next key's modifiers.
      if (event.modsKnown && event.modifierKey) break;
      capture::onKeyboardEvent(KeyDirection::Down,
                               keyEvent(event.detail, event.time, event.injected),
                               modifiersOf(event));
      break;
    case RawEvent::Kind::KeyUp:
      repeats_.release(event.detail);
      if (event.modsKnown && event.modifierKey) break;
      capture::onKeyboardEvent(KeyDirection::Up, keyEvent(event.detail, event.time, event.injected),
                               modifiersOf(event));
      break;
    case RawEvent::Kind::ButtonDown:
      // 1 left, 2 middle, 3 right; 4 to 7 are the wheel, 8 and 9 the side buttons.
      if (event.detail >= 1 && event.detail <= 3) capture::onMouseButtonDown(event.time);
      break;
    case RawEvent::Kind::ForegroundChanged:
      capture::onWindowEvent(event.time);
      break;
    case RawEvent::Kind::KeyboardElsewhere:
      capture::onKeyboardElsewhere(event.detail != 0, event.time);
      break;
  }
}

capture::RawKeyEvent HookBridge::keyEvent(std::uint32_t keycode, std::uint32_t t,
                                          bool injected) const {
  const std::uint16_t index = scanIndexForKeycode(keycode);
  std::uint32_t flags = (index & capture::kExtended) != 0 ? capture::kFlagExtended : 0;
  // Software-sent keys (auto-type, macros, remote control) are not the user's typing.
  if (injected && !acceptInjected_) flags |= capture::kFlagInjected;
  return capture::RawKeyEvent{static_cast<std::uint32_t>(index & 0xFF), flags, t};
}

}  // namespace tastora::x11
