#include "field_facts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tastora::imf::fcitx5 {
namespace {

using fcitx::CapabilityFlag;
using fcitx::CapabilityFlags;
using fcitx::KeyState;
using fcitx::KeyStates;

// The password and PIN sets as the GTK 3 frontend sent them on sway; the plain one is the password
// set without its private flags.
constexpr std::uint64_t kGtkPlain = 0x52;
constexpr std::uint64_t kGtkPassword = 0x100000005a;
constexpr std::uint64_t kGtkPin = 0x100000015a;

std::string render(const Focus& focus) {
  std::string out = (focus.flags & kFocusIn) != 0 ? "in" : "none";
  if ((focus.flags & kFocusPassword) != 0) out += " password";
  if ((focus.flags & kFocusPin) != 0) out += " pin";
  if ((focus.flags & kFocusSensitive) != 0) out += " sensitive";
  if ((focus.flags & kFocusPurposeExact) != 0) out += " exact";
  if ((focus.flags & kFocusCaret) != 0) {
    out += " caret " + std::to_string(focus.x) + "," + std::to_string(focus.y) + " " +
           std::to_string(focus.width) + "x" + std::to_string(focus.height);
  }
  return out;
}

TEST(Fcitx5Facts, FieldPurposeAndCaretAsTheProgramReadsThem) {
  struct Case {
    const char* name;
    bool focused;
    std::uint64_t capabilities;
    fcitx::Rect caret;
    const char* frontend;
    const char* expected;
  };
  const fcitx::Rect caret(68, 120, 69, 152);
  const std::vector<Case> cases{
      {"plain field, caret on the screen", true, 0, caret, "xim", "in caret 68,120 1x32"},
      {"GTK plain field", true, kGtkPlain, fcitx::Rect(), "wayland_v2", "in exact"},
      {"GTK password field", true, kGtkPassword, fcitx::Rect(), "wayland_v2",
       "in password sensitive exact"},
      {"GTK PIN field", true, kGtkPin, fcitx::Rect(), "wayland_v2",
       "in password pin sensitive exact"},
      {"sensitive only (Qt's private data)", true,
       static_cast<std::uint64_t>(CapabilityFlag::Sensitive), caret, "dbus",
       "in sensitive caret 68,120 1x32"},
      {"digits alone are no PIN", true, static_cast<std::uint64_t>(CapabilityFlag::Digit),
       fcitx::Rect(), "wayland_v2", "in exact"},
      // KWin's input method protocol has no PIN purpose: its plain field may be a PIN field.
      {"plain field under KWin", true, kGtkPlain, fcitx::Rect(), "wayland", "in"},
      {"a window-relative caret places nothing", true,
       static_cast<std::uint64_t>(CapabilityFlag::RelativeRect), caret, "dbus", "in"},
      {"no caret reads as an empty rectangle at the origin", true, 0, fcitx::Rect(0, 0, 0, 0),
       "xim", "in"},
      {"caret without height", true, 0, fcitx::Rect(68, 120, 68, 120), "xim", "in"},
      {"no focus says nothing of the field", false, kGtkPassword, caret, "wayland_v2", "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(focusOf(c.focused, CapabilityFlags(c.capabilities), c.caret, c.frontend)),
              c.expected)
        << c.name;
  }
}

TEST(Fcitx5Facts, KeysByPositionWithTheModifiersTheHooksKnow) {
  struct Case {
    const char* name;
    int code;
    KeyStates states;
    bool release;
    std::uint16_t evdev;
    std::uint8_t flags;
    bool pauseChord;
  };
  const KeyStates ctrlAlt{KeyState::Ctrl, KeyState::Alt};
  const std::vector<Case> cases{
      {"A", 38, KeyStates(), false, 30, 0, false},
      {"A released", 38, KeyStates(), true, 30, kKeyRelease, false},
      {"Shift+A", 38, KeyStates(KeyState::Shift), false, 30, kKeyShift, false},
      {"AltGr+Q", 24, KeyStates(KeyState::Mod5), false, 16, kKeyLevel3, false},
      {"Caps Lock on", 38, KeyStates(KeyState::CapsLock), false, 30, kKeyCapsLock, false},
      {"Ctrl+Alt+P", 33, ctrlAlt, false, 25, 0, true},
      {"Ctrl+Alt+P released", 33, ctrlAlt, true, 25, kKeyRelease, false},
      {"Ctrl+Alt+AltGr+P is no pause", 33, ctrlAlt | KeyState::Mod5, false, 25, kKeyLevel3, false},
      {"Ctrl+P alone", 33, KeyStates(KeyState::Ctrl), false, 25, 0, false},
      {"no position (a synthesised key)", 0, KeyStates(), false, 0, 0, false},
      {"below the X key codes", 8, KeyStates(), false, 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(evdevCodeOf(c.code), c.evdev) << c.name;
    EXPECT_EQ(keyFlagsOf(c.states, c.release), c.flags) << c.name;
    EXPECT_EQ(isPauseChord(c.code, c.states, c.release), c.pauseChord) << c.name;
  }
}

TEST(Fcitx5Facts, PauseHotkeyIsSeenAlsoWhenFcitxTookItsPress) {
  using Seen = PauseChordWatch::Seen;
  const KeyStates ctrlAlt{KeyState::Ctrl, KeyState::Alt};
  constexpr int kP = 33;
  constexpr int kO = 32;
  struct Step {
    int code;
    KeyStates states;
    bool release;
    Seen expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"press and release seen",
       {{kP, ctrlAlt, false, Seen::Press}, {kP, ctrlAlt, true, Seen::None}}},
      {"only the release (Fcitx's own hotkey took the press)",
       {{kP, ctrlAlt, true, Seen::TakenPress}}},
      {"a plain P released",
       {{kP, KeyStates(), false, Seen::None}, {kP, KeyStates(), true, Seen::None}}},
      {"Ctrl and Alt pressed only after P",
       {{kP, KeyStates(), false, Seen::None}, {kP, ctrlAlt, true, Seen::TakenPress}}},
      {"another key under Ctrl+Alt", {{kO, ctrlAlt, true, Seen::None}}},
      {"with AltGr", {{kP, ctrlAlt | KeyState::Mod5, true, Seen::None}}},
      {"twice in a row, each press taken",
       {{kP, ctrlAlt, true, Seen::TakenPress}, {kP, ctrlAlt, true, Seen::TakenPress}}},
  };
  for (const auto& c : cases) {
    PauseChordWatch watch;
    for (const auto& step : c.steps) {
      EXPECT_EQ(watch.key(step.code, step.states, step.release), step.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace tastora::imf::fcitx5
