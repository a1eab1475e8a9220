#include "field_facts.hpp"

#include <utility>

namespace tastora::imf::fcitx5 {

namespace {

// X key codes are evdev codes + 8.
constexpr int kEvdevOffset = 8;
constexpr int kEvdevP = 25;

}  // namespace

std::uint16_t evdevCodeOf(int fcitxCode) noexcept {
  if (fcitxCode <= kEvdevOffset || fcitxCode > 0xFFFF + kEvdevOffset) return 0;
  return static_cast<std::uint16_t>(fcitxCode - kEvdevOffset);
}

std::uint8_t keyFlagsOf(fcitx::KeyStates states, bool release) noexcept {
  std::uint8_t flags = 0;
  if (release) flags |= kKeyRelease;
  if (states.test(fcitx::KeyState::Shift)) flags |= kKeyShift;
  if (states.test(fcitx::KeyState::Mod5)) flags |= kKeyLevel3;
  if (states.test(fcitx::KeyState::CapsLock)) flags |= kKeyCapsLock;
  return flags;
}

bool isPauseChord(int fcitxCode, fcitx::KeyStates states, bool release) noexcept {
  return !release && evdevCodeOf(fcitxCode) == kEvdevP && states.test(fcitx::KeyState::Ctrl) &&
         states.test(fcitx::KeyState::Alt) && !states.test(fcitx::KeyState::Mod5);
}

PauseChordWatch::Seen PauseChordWatch::key(int fcitxCode, fcitx::KeyStates states,
                                           bool release) noexcept {
  if (evdevCodeOf(fcitxCode) != kEvdevP) return Seen::None;
  if (!release) {
    pressSeen_ = isPauseChord(fcitxCode, states, release);
    return pressSeen_ ? Seen::Press : Seen::None;
  }
  const bool taken = !std::exchange(pressSeen_, false) && states.test(fcitx::KeyState::Ctrl) &&
                     states.test(fcitx::KeyState::Alt) && !states.test(fcitx::KeyState::Mod5);
  return taken ? Seen::TakenPress : Seen::None;
}

Focus focusOf(bool focused, fcitx::CapabilityFlags capabilities, const fcitx::Rect& caret,
              std::string_view frontend) {
  Focus focus;
  if (!focused) return focus;
  focus.flags = kFocusIn;
  // input-method-v2 (wlroots compositors) hands on the purpose a program gave its text-input as it
  // is, PIN included (seen under sway). KWin's input-method-v1 has no PIN purpose, XIM no purpose
  // at all, and what the toolkits' own Fcitx modules pass on is not known here.
  if (frontend == "wayland_v2") focus.flags |= kFocusPurposeExact;
  const bool password = capabilities.test(fcitx::CapabilityFlag::Password);
  const bool sensitive = capabilities.test(fcitx::CapabilityFlag::Sensitive);
  if (password) focus.flags |= kFocusPassword;
  if (sensitive) focus.flags |= kFocusSensitive;
  // GTK and Qt mark a PIN field as digits that are private.
  if ((password || sensitive) && capabilities.test(fcitx::CapabilityFlag::Digit)) {
    focus.flags |= kFocusPin;
  }
  const bool relative = capabilities.test(fcitx::CapabilityFlag::RelativeRect);
  // No caret at all reads as an empty rectangle at the origin.
  const bool known = caret.height() > 0 && (caret.left() != 0 || caret.top() != 0);
  if (!relative && known) {
    focus.flags |= kFocusCaret;
    focus.x = caret.left();
    focus.y = caret.top();
    focus.width = caret.width();
    focus.height = caret.height();
  }
  return focus;
}

}  // namespace tastora::imf::fcitx5
