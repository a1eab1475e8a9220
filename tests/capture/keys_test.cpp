// The scan-code table and the keyboard hook's body: key events in, capture messages out, through
// the hook slot and a real channel, as the hook procedure runs them.

#include <gtest/gtest.h>

#include <charconv>
#include <set>

#include "hook_run.hpp"
#include "tastora/capture/hooks.hpp"
#include "tastora/capture/keys.hpp"

namespace tastora::capture {
namespace {

TEST(ScanCodeTable, NamesExactlyTheFortyNineLayoutKeysAtTheirPositions) {
  const std::vector<std::pair<std::uint16_t, std::string_view>> expected = {
      {0x02, "Digit1"},        {0x03, "Digit2"},    {0x04, "Digit3"},      {0x05, "Digit4"},
      {0x06, "Digit5"},        {0x07, "Digit6"},    {0x08, "Digit7"},      {0x09, "Digit8"},
      {0x0A, "Digit9"},        {0x0B, "Digit0"},    {0x0C, "Minus"},       {0x0D, "Equal"},
      {0x10, "KeyQ"},          {0x11, "KeyW"},      {0x12, "KeyE"},        {0x13, "KeyR"},
      {0x14, "KeyT"},          {0x15, "KeyY"},      {0x16, "KeyU"},        {0x17, "KeyI"},
      {0x18, "KeyO"},          {0x19, "KeyP"},      {0x1A, "BracketLeft"}, {0x1B, "BracketRight"},
      {0x1E, "KeyA"},          {0x1F, "KeyS"},      {0x20, "KeyD"},        {0x21, "KeyF"},
      {0x22, "KeyG"},          {0x23, "KeyH"},      {0x24, "KeyJ"},        {0x25, "KeyK"},
      {0x26, "KeyL"},          {0x27, "Semicolon"}, {0x28, "Quote"},       {0x29, "Backquote"},
      {0x2B, "Backslash"},     {0x2C, "KeyZ"},      {0x2D, "KeyX"},        {0x2E, "KeyC"},
      {0x2F, "KeyV"},          {0x30, "KeyB"},      {0x31, "KeyN"},        {0x32, "KeyM"},
      {0x33, "Comma"},         {0x34, "Period"},    {0x35, "Slash"},       {0x39, "Space"},
      {0x56, "IntlBackslash"},
  };
  ASSERT_EQ(expected.size(), 49u);
  std::set<std::uint16_t> keyIndices;
  for (std::uint16_t i = 0; i < kKeyIndexCount; ++i) {
    if (keyEntry(i).kind == KeyKind::Key) keyIndices.insert(i);
  }
  EXPECT_EQ(keyIndices.size(), 49u);
  for (const auto& [index, name] : expected) {
    EXPECT_EQ(keyEntry(index).kind, KeyKind::Key) << name;
    EXPECT_EQ(keyEntry(index).code, name);
    // The same scan code with the extended flag is another key, never a letter.
    EXPECT_EQ(keyEntry(index + kExtended).kind, KeyKind::Break) << name << " extended";
  }
}

TEST(ScanCodeTable, SortsTheOtherKeysIntoTheirKinds) {
  struct Row {
    std::uint16_t index;
    KeyKind kind;
  };
  const Row rows[] = {
      {0x0E, KeyKind::Backspace},
      {0x2A, KeyKind::Modifier},
      {0x36, KeyKind::Modifier},
      {0x1D, KeyKind::Modifier},
      {0x38, KeyKind::Modifier},
      {0x1D + kExtended, KeyKind::Modifier},
      {0x38 + kExtended, KeyKind::Modifier},
      {0x5B + kExtended, KeyKind::Modifier},
      {0x5C + kExtended, KeyKind::Modifier},
      {0x3A, KeyKind::CapsLock},
      {0x45, KeyKind::Ignored},
      {0x46, KeyKind::Ignored},
      {0x45 + kExtended, KeyKind::Break},
      {0x0E + kExtended, KeyKind::Break},
      {0x3A + kExtended, KeyKind::Break},
      {0x5B, KeyKind::Break},
      {0x01, KeyKind::Break},
      {0x1C, KeyKind::Break},
      {0x1C + kExtended, KeyKind::Break},
      {0x59, KeyKind::Break},
      {0xFF, KeyKind::Break},
      {0xFF + kExtended, KeyKind::Break},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(keyEntry(row.index).kind, row.kind) << "index 0x" << std::hex << row.index;
  }
}

// Feeds key events to the hook procedure's body with a capture run in the hook slot.
//
// Input tokens: "+Name" down, "-Name" up, "Name" down and up; "+0x21D" a raw scan code; suffixes
// "/inj" (injected), "/low" (injected from a lower integrity level only), "/ext" (extended).
// The n-th token happens at t = 100·n.
class KeyStream : public ::testing::Test {
 protected:
  void begin(bool consent, bool paused, bool allowed, bool capsLock) {
    run_ = std::make_unique<testing::HookRun>(consent, paused, allowed, capsLock);
    shared_ = run_->shared;
    hookSlot().replace(run_->state);
    run_->state.reset();
  }
  void TearDown() override { hookSlot().clear(); }

  struct Token {
    char direction = ' ';
    RawKeyEvent event;
    std::optional<KeyboardModifiers> modifiers;
  };

  static Token parseToken(std::string_view token, std::uint32_t t) {
    char direction = ' ';
    if (token[0] == '+' || token[0] == '-') {
      direction = token[0];
      token.remove_prefix(1);
    }
    RawKeyEvent event{0, 0, t};
    // "{sca3mL}": the keyboard map's own modifiers for the event (shift, control, alt, level 3,
    // meta, caps lock), as a platform that knows them hands them over; "{s:2}" adds the key's
    // level in the map.
    std::optional<KeyboardModifiers> modifiers;
    if (const auto brace = token.find('{'); brace != std::string_view::npos) {
      auto mods = token.substr(brace + 1, token.size() - brace - 2);
      std::uint8_t level = 0;
      if (const auto colon = mods.find(':'); colon != std::string_view::npos) {
        std::from_chars(mods.data() + colon + 1, mods.data() + mods.size(), level);
        mods = mods.substr(0, colon);
      }
      const auto has = [&](char c) { return mods.find(c) != std::string_view::npos; };
      modifiers =
          KeyboardModifiers{has('s'), has('c'), has('a'), has('3'), has('m'), has('L'), level};
      token = token.substr(0, brace);
    }
    for (auto slash = token.rfind('/'); slash != std::string_view::npos; slash = token.rfind('/')) {
      const auto flag = token.substr(slash + 1);
      event.flags |= flag == "inj" ? kFlagInjected : flag == "low" ? 0x02u : kFlagExtended;
      token = token.substr(0, slash);
    }
    if (token.starts_with("0x")) {
      std::from_chars(token.data() + 2, token.data() + token.size(), event.scanCode, 16);
    } else {
      const auto index = keyIndexByName(token);
      EXPECT_TRUE(index) << token;
      event.scanCode = *index & 0xFF;
      if (*index >= kExtended) event.flags |= kFlagExtended;
    }
    return {direction, event, modifiers};
  }

  std::string type(std::string_view input) {
    std::uint32_t t = 0;
    while (!input.empty()) {
      const auto space = input.find(' ');
      std::string_view token = input.substr(0, space);
      input = space == std::string_view::npos ? "" : input.substr(space + 1);
      t += 100;
      const auto [direction, event, modifiers] = parseToken(token, t);
      // A key that moves the focus waits for the next field's verdict; here it comes at once, the
      // same as before.
      const bool allowed = shared_->allowed.load();
      if (direction != '-') onKeyboardEvent(KeyDirection::Down, event, modifiers);
      if (direction != '+') onKeyboardEvent(KeyDirection::Up, event, modifiers);
      if (const auto state = hookSlot().current()) {
        state->gate->decide(state->gate->generation(), allowed, *shared_);
      }
    }
    return run_->drained();
  }

  std::unique_ptr<testing::HookRun> run_;
  std::shared_ptr<CaptureShared> shared_;
};

struct StreamCase {
  const char* name;
  const char* input;
  const char* expected;
  bool capsLock = false;
};

TEST_F(KeyStream, TranslatesKeyEventsWhileTheGateIsOpen) {
  const StreamCase cases[] = {
      {"held key reports once", "+KeyA +KeyA +KeyA -KeyA", "key KeyA 100"},
      {"shift applies while held", "+ShiftLeft KeyA -ShiftLeft KeyA",
       "key KeyA shift 200 · key KeyA 400"},
      {"right shift too", "+ShiftRight Digit1", "key Digit1 shift 200"},
      {"caps lock toggles", "CapsLock KeyA CapsLock KeyA", "key KeyA caps 200 · key KeyA 400"},
      {"held caps lock toggles once", "+CapsLock +CapsLock +CapsLock -CapsLock KeyA",
       "key KeyA caps 500"},
      {"caps lock state from the start", "KeyA", "key KeyA caps 100", true},
      {"altgr is AltRight alone", "+0x21D +AltRight KeyQ", "key KeyQ altgr 300"},
      {"altgr's companion leaves a held ctrl held",
       "+ControlLeft +0x21D +AltRight -0x21D -AltRight KeyA", "break 600"},
      {"ctrl shortcut breaks", "+ControlLeft KeyA", "break 200"},
      {"right ctrl shortcut breaks", "+ControlRight KeyA", "break 200"},
      {"ctrl with altgr types", "+ControlLeft +AltRight KeyQ", "key KeyQ altgr 300"},
      {"alt shortcut breaks", "+AltLeft KeyA", "break 200"},
      {"windows-key shortcut breaks", "+MetaLeft KeyA", "break 200"},
      {"backspace repeats count", "+Backspace +Backspace +Backspace -Backspace",
       "backspace 100 · backspace 200 · backspace 300"},
      {"ctrl+backspace breaks", "+ControlLeft Backspace", "break 200"},
      {"navigation and function keys break", "Enter Tab Escape F1 ArrowLeft Numpad7",
       "break 100 · break 200 · break 300 · break 400 · break 500 · break 600"},
      {"break keys break on repeats", "+Enter +Enter", "break 100 · break 200"},
      {"extended twin of a letter breaks", "0x1E/ext NumpadEnter", "break 100 · break 200"},
      {"scan codes without a name break", "0x59 0x7E", "break 100 · break 200"},
      {"num lock and scroll lock say nothing", "NumLock ScrollLock +NumLock", ""},
      {"modifiers alone say nothing", "ShiftLeft AltRight MetaRight ControlRight", ""},
      {"injected keys say nothing", "KeyA/inj Backspace/inj Enter/inj", ""},
      {"injected modifiers change no state", "+ShiftLeft/inj +ControlLeft/inj CapsLock/inj KeyA",
       "key KeyA 400"},
      {"lower-integrity flag alone is real typing", "KeyA/low", "key KeyA 100"},
      {"released key pressed again reports again", "KeyA KeyA", "key KeyA 100 · key KeyA 200"},
      {"a key down across the start is released quietly", "-ShiftLeft -KeyA KeyA", "key KeyA 300"},
  };
  for (const auto& c : cases) {
    begin(true, false, true, c.capsLock);
    EXPECT_EQ(type(c.input), c.expected) << c.name;
  }
}

// Remapped keys as the X keyboard map reports them: the physical keys say one thing, the map's
// state another, and the state is what the user typed.
TEST_F(KeyStream, FollowsTheKeyboardMapsModifiersWhereThePlatformGivesThem) {
  const StreamCase cases[] = {
      {"caps key remapped to control: a tap locks nothing", "CapsLock{c} KeyA{}", "key KeyA 200"},
      {"caps key remapped to control: a shortcut", "+CapsLock{} KeyC{c}", "break 200"},
      {"escape locks the case", "Escape{} KeyA{L}", "break 100 · key KeyA caps 200"},
      {"a real caps lock from the map", "CapsLock{} KeyA{L}", "key KeyA caps 200"},
      {"level 3 on another key than AltGr", "+CapsLock{} KeyQ{3}", "key KeyQ altgr 200"},
      {"control with level 3 types", "KeyQ{c3}", "key KeyQ altgr 100"},
      {"shift from the map", "KeyA{s}", "key KeyA shift 100"},
      {"the physical shift does not count against the map", "+ShiftLeft KeyA{}", "key KeyA 200"},
      {"alt and meta break", "KeyA{a} KeyA{m}", "break 100 · break 200"},
      {"pause hotkey from the map", "KeyP{ca}", "break 100 · paused on"},
      {"not with level 3", "KeyP{ca3}", "break 100"},
      // The level the map gives a key goes with it unchanged; the page reads the character there.
      {"the map's level rides with the key", "KeyA{:1} KeyA{sL:1} +CapsLock{} KeyQ{3:3}",
       "key KeyA L1 100 · key KeyA shift caps L1 200 · key KeyQ altgr L3 400"},
      {"a level no flag can say (Neo's Mod4)", "KeyJ{:5} KeyJ{s:6}",
       "key KeyJ L5 100 · key KeyJ shift L6 200"},
      {"only keys carry one", "Backspace{:1} Enter{:1} KeyC{c:1}",
       "backspace 100 · break 200 · break 300"},
  };
  for (const auto& c : cases) {
    begin(true, false, true, c.capsLock);
    EXPECT_EQ(type(c.input), c.expected) << c.name;
  }
}

TEST_F(KeyStream, ClosedGateSilencesTheKeyboardButKeepsTrackingModifiers) {
  struct Gate {
    const char* name;
    bool consent, paused, allowed;
    bool elsewhere = false;
  };
  const Gate gates[] = {
      {"without consent", false, false, true},
      {"while paused", true, true, true},
      {"while the focused element is not allowed", true, false, false},
      {"while another program holds the keyboard", true, false, true, true},
  };
  for (const auto& gate : gates) {
    begin(gate.consent, gate.paused, gate.allowed, false);
    shared_->keyboardElsewhere = gate.elsewhere;
    EXPECT_EQ(type("KeyA Backspace Enter +ControlLeft KeyS -ControlLeft +ShiftLeft CapsLock"), "")
        << gate.name;
    shared_->consent = true;
    shared_->paused = false;
    shared_->allowed = true;
    shared_->keyboardElsewhere = false;
    EXPECT_EQ(type("KeyA"), "key KeyA shift caps 100") << gate.name;
  }
}

TEST_F(KeyStream, PauseHotkeyTogglesOncePerPressWhateverTheGate) {
  begin(false, false, false, false);
  EXPECT_EQ(type("+ControlLeft +AltLeft +KeyP +KeyP -KeyP +ShiftLeft +KeyP"),
            "break 300 · paused on · break 700 · paused off");
  EXPECT_FALSE(shared_->paused.load());

  begin(true, false, true, false);
  EXPECT_EQ(type("+ControlRight +AltLeft KeyP"), "break 300 · paused on");
  EXPECT_TRUE(shared_->paused.load());
  EXPECT_EQ(type("KeyA"), "") << "paused now";

  // With AltGr held as well it is an AltGr combination: an ordinary, gated break.
  begin(true, false, true, false);
  EXPECT_EQ(type("+ControlLeft +AltLeft +AltRight KeyP"), "break 400");
  EXPECT_FALSE(shared_->paused.load());
  begin(true, true, true, false);
  EXPECT_EQ(type("+ControlLeft +AltLeft +AltRight KeyP"), "");
}

TEST_F(KeyStream, EmptySlotOrOtherMessagesPassEverythingOn) {
  begin(true, false, true, false);
  onKeyboardEvent(KeyDirection::None, RawKeyEvent{0x1E, 0, 1});
  hookSlot().clear();
  EXPECT_EQ(type("KeyA Enter"), "");
}

}  // namespace
}  // namespace tastora::capture
