#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_repeat.hpp"
#include "keyboard_state.hpp"
#include "keycodes.hpp"
#include "tastora/capture/keys.hpp"

namespace tastora::x11 {
namespace {

TEST(KeycodeIndex, MapsEvdevKeysToTheirScanCodesAndTheExtendedBlockByTable) {
  struct Case {
    const char* key;
    std::uint32_t keycode;
    std::uint16_t index;
  };
  const std::vector<Case> cases = {
      {"Escape", 9, 0x01},
      {"Digit1", 10, 0x02},
      {"Backspace", 22, 0x0E},
      {"KeyQ", 24, 0x10},
      {"KeyP", 33, 0x19},
      {"KeyA", 38, 0x1E},
      {"ShiftLeft", 50, 0x2A},
      {"Slash", 61, 0x35},
      {"ShiftRight", 62, 0x36},
      {"AltLeft", 64, 0x38},
      {"Space", 65, 0x39},
      {"CapsLock", 66, 0x3A},
      {"NumLock", 77, 0x45},
      {"IntlBackslash", 94, 0x56},
      {"F12", 96, 0x58},
      {"NumpadEnter", 104, 0x11C},
      {"ControlRight", 105, 0x11D},
      {"NumpadDivide", 106, 0x135},
      {"PrintScreen", 107, 0x137},
      {"AltRight (AltGr)", 108, 0x138},
      {"Home", 110, 0x147},
      {"ArrowLeft", 113, 0x14B},
      {"Delete", 119, 0x153},
      {"MetaLeft", 133, 0x15B},
      {"ContextMenu", 135, 0x15D},
      // Keys without a set-1 counterpart the capture names: breaks.
      {"keycode 0", 0, kBreakIndex},
      {"evdev 84 (unassigned)", 92, kBreakIndex},
      {"Pause (evdev 119)", 127, kBreakIndex},
      {"volume up (evdev 115)", 123, kBreakIndex},
      {"highest keycode", 255, kBreakIndex},
      {"beyond the X range", 256, kBreakIndex},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanIndexForKeycode(c.keycode), c.index) << c.key;
  }
}

TEST(KeycodeIndex, NoTwoKeycodesShareAnIndexAndTheInverseFindsEach) {
  std::vector<int> seen(512, 0);
  for (std::uint32_t keycode = 0; keycode < 256; ++keycode) {
    const auto index = scanIndexForKeycode(keycode);
    if (index == kBreakIndex) continue;
    EXPECT_EQ(++seen[index], 1) << "index " << index << " twice";
    EXPECT_EQ(keycodeForScanIndex(index), keycode);
  }
  EXPECT_EQ(keycodeForScanIndex(kBreakIndex), 0u);
  EXPECT_EQ(keycodeForScanIndex(0x1FF), 0u);
}

// The level each key is typed at, from the system's own keyboard data for the layouts learners
// use. Steps: "+Name" goes down and stays, "-Name" comes up, "Name" is tapped, "reload" reads the
// map anew; the last step is the key asked about.
TEST(KeyboardState, GivesTheLevelTheMapTypesTheKeyAt) {
  struct Case {
    const char* layout;
    const char* variant;
    const char* steps;
    int level;
  };
  const std::vector<Case> cases = {
      {"de", "", "KeyA", 1},
      {"de", "", "+ShiftLeft KeyA", 2},
      {"de", "", "+ShiftRight Digit1", 2},
      {"de", "", "+ControlLeft KeyA", 1},
      {"de", "", "CapsLock KeyA", 2},
      {"de", "", "CapsLock +ShiftLeft KeyA", 1},
      {"de", "", "CapsLock Digit1", 1},
      {"de", "", "+AltRight KeyQ", 3},
      {"de", "", "+AltRight +ShiftLeft KeyQ", 4},
      // Neo: Mod3 on the Caps Lock and the # key, Mod4 on AltGr and the key beside left Shift.
      {"de", "neo", "KeyD", 1},
      {"de", "neo", "+ShiftLeft KeyD", 2},
      {"de", "neo", "+CapsLock KeyQ", 3},
      {"de", "neo", "+Backslash KeyQ", 3},
      {"de", "neo", "+CapsLock +ShiftLeft KeyQ", 4},
      {"de", "neo", "+AltRight KeyJ", 5},
      {"de", "neo", "+IntlBackslash KeyJ", 5},
      {"de", "neo", "+CapsLock +AltRight KeyJ", 7},
      {"de", "neo", "CapsLock KeyD", 1},
      {"ch", "", "Semicolon", 1},
      {"ch", "", "+ShiftLeft BracketLeft", 2},
      {"ch", "", "+AltRight Digit2", 3},
      // Caps Lock capitalises ü without a level of its own: the key stays at its first.
      {"ch", "", "CapsLock BracketLeft", 1},
      // No third level: AltGr is a plain Alt.
      {"us", "", "+AltRight KeyQ", 1},
      // A new map keeps what the keys made: a held modifier until its key comes up, a lock.
      {"de", "neo", "+CapsLock reload KeyQ", 3},
      {"de", "neo", "+CapsLock reload -CapsLock KeyQ", 1},
      {"de", "", "CapsLock reload KeyA", 2},
      {"de", "", "CapsLock reload CapsLock KeyA", 1},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.layout) + "(" + c.variant + ") " + c.steps;
    auto state = KeyboardState::compile(c.layout, c.variant);
    ASSERT_TRUE(state) << name;
    std::string_view steps = c.steps;
    int level = -1;
    while (!steps.empty()) {
      const auto space = steps.find(' ');
      std::string_view step = steps.substr(0, space);
      steps = space == std::string_view::npos ? "" : steps.substr(space + 1);
      if (step == "reload") {
        ASSERT_TRUE(state->reload()) << name;
        continue;
      }
      const char direction = step[0] == '+' || step[0] == '-' ? step[0] : ' ';
      if (direction != ' ') step.remove_prefix(1);
      const auto index = capture::keyIndexByName(step);
      ASSERT_TRUE(index) << step;
      const std::uint32_t keycode = keycodeForScanIndex(*index);
      if (direction != '-') level = state->key(keycode, true).level;
      if (direction != '+') state->key(keycode, false);
    }
    EXPECT_EQ(level, c.level) << name;
  }
}

// Renders the repeats a RepeatClock reports for a script of raw events:
// "p22@1000" press, "r22@1500" release, "e@1800" any other event (only catches up).
std::string repeats(const RepeatControls& controls, const std::vector<std::string>& script) {
  RepeatClock clock(controls);
  std::string out;
  for (const auto& step : script) {
    const auto at = step.find('@');
    const auto t = static_cast<std::uint32_t>(std::stoul(step.substr(at + 1)));
    clock.catchUp(t, [&](std::uint32_t key, std::uint32_t time) {
      out += (out.empty() ? "" : " ") + std::to_string(key) + "@" + std::to_string(time);
    });
    const auto key = at > 1 ? static_cast<std::uint32_t>(std::stoul(step.substr(1, at - 1))) : 0;
    if (step[0] == 'p') clock.press(key, t);
    if (step[0] == 'r') clock.release(key);
  }
  return out;
}

RepeatControls defaults() {
  RepeatControls controls;
  controls.delayMs = 600;
  controls.intervalMs = 40;
  controls.perKey.fill(0xFF);
  controls.perKey[50 / 8] &= static_cast<std::uint8_t>(~(1U << (50 % 8)));  // ShiftLeft
  return controls;
}

TEST(RepeatClock, WorksOutTheServersRepeatsOfTheHeldKey) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"released before the delay", {"p22@1000", "r22@1599"}, ""},
      {"held past the delay, strictly before the release",
       {"p22@1000", "r22@1680"},
       "22@1600 22@1640"},
      {"caught up at an unrelated event, then at the release",
       {"p22@1000", "e@1601", "r22@1650"},
       "22@1600 22@1640"},
      {"a later repeating key takes over and the first never resumes",
       {"p22@1000", "p38@1650", "r38@1700", "r22@3000"},
       "22@1600 22@1640"},
      {"a non-repeating key leaves the held key repeating",
       {"p22@1000", "p50@1300", "r50@1400", "r22@1700"},
       "22@1600 22@1640 22@1680"},
      {"releasing another key does not stop the repeat",
       {"p38@900", "p22@1000", "r38@1100", "r22@1641"},
       "22@1600 22@1640"},
      {"the clock wraps during the hold", {"p22@4294967000", "r22@350"}, "22@304 22@344"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repeats(defaults(), c.script), c.expected) << c.name;
  }
}

TEST(RepeatClock, RepeatsNothingWhenTheServerDoesNot) {
  auto off = defaults();
  off.enabled = false;
  EXPECT_EQ(repeats(off, {"p22@0", "r22@5000"}), "") << "RepeatKeys control off";
  auto noBit = defaults();
  noBit.perKey[22 / 8] &= static_cast<std::uint8_t>(~(1U << (22 % 8)));
  EXPECT_EQ(repeats(noBit, {"p22@0", "r22@5000"}), "") << "per-key bit clear";
  EXPECT_EQ(repeats(defaults(), {"p22@5000", "e@4000", "r22@4999"}), "")
      << "events stamped before the press";
}

TEST(RepeatClock, ABackspaceHeldForHoursIsCappedNotReplayed) {
  RepeatClock clock(defaults());
  clock.press(22, 0);
  std::uint32_t count = 0;
  std::uint32_t last = 0;
  clock.catchUp(3'600'000, [&](std::uint32_t, std::uint32_t t) {
    ++count;
    last = t;
  });
  EXPECT_EQ(count, RepeatClock::kMaxRepeats);
  EXPECT_EQ(last, 600u + 40u * (RepeatClock::kMaxRepeats - 1));
  count = 0;
  clock.catchUp(3'600'100, [&](std::uint32_t, std::uint32_t) { ++count; });
  EXPECT_EQ(count, 2u) << "after the cap it goes on from the present";
}

}  // namespace
}  // namespace tastora::x11
