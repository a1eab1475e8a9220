#include "hook_bridge.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../capture/render.hpp"
#include "tastora/capture/hooks.hpp"

namespace tastora::x11 {
namespace {

using capture::testing::joined;
using capture::testing::render;
using Kind = RawEvent::Kind;

RepeatControls repeating() {
  RepeatControls controls;
  controls.delayMs = 500;
  controls.intervalMs = 50;
  controls.perKey.fill(0xFF);
  return controls;
}

// Raw X events through the bridge into the capture core's hook procedures, with consent given and
// the focused field allowed; the messages on the capture channel, rendered.
class HookBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shared_ = std::make_shared<CaptureShared>();
    shared_->consent = true;
    shared_->allowed = true;
    auto [capture, messages] = makeChannel<CaptureMessage>();
    auto [wake, wakes] = makeChannel<WakeSignal>();
    messages_ = std::move(messages);
    wakes_ = std::move(wakes);
    capture::hookSlot().replace(
        std::make_shared<capture::HookState>(std::move(capture), std::move(wake), shared_, false));
  }
  void TearDown() override { capture::hookSlot().clear(); }

  std::string feed(HookBridge& bridge, const std::vector<RawEvent>& events) {
    for (const auto& event : events) bridge.onRawEvent(event);
    std::vector<std::string> out;
    while (auto message = messages_.tryRecv()) out.push_back(render(*message));
    return joined(out);
  }

  std::shared_ptr<CaptureShared> shared_;
  Receiver<CaptureMessage> messages_;
  Receiver<WakeSignal> wakes_;
};

TEST_F(HookBridgeTest, NamesKeysByPositionWithShiftAltGrAndCapsLock) {
  HookBridge bridge(repeating(), false);
  EXPECT_EQ(feed(bridge, {{Kind::KeyDown, 38, 100, false},
                          {Kind::KeyUp, 38, 150, false},
                          {Kind::KeyDown, 50, 200, false},  // ShiftLeft
                          {Kind::KeyDown, 38, 210, false},
                          {Kind::KeyUp, 38, 220, false},
                          {Kind::KeyUp, 50, 230, false},
                          {Kind::KeyDown, 108, 300, false},  // AltGr, with no Control beside it
                          {Kind::KeyDown, 24, 310, false},
                          {Kind::KeyUp, 24, 320, false},
                          {Kind::KeyUp, 108, 330, false},
                          {Kind::KeyDown, 66, 400, false},  // CapsLock
                          {Kind::KeyUp, 66, 410, false},
                          {Kind::KeyDown, 38, 420, false},
                          {Kind::KeyUp, 38, 430, false},
                          {Kind::KeyDown, 113, 500, false},  // ArrowLeft
                          {Kind::KeyUp, 113, 510, false}}),
            "key KeyA 100 · key KeyA shift 210 · key KeyQ altgr 310 · key KeyA caps 420 · "
            "break 500");
}

TEST_F(HookBridgeTest, GivesEachKeyTheLevelOfTheKeyboardMap) {
  HookBridge bridge(repeating(), false);
  // Neo: the Caps Lock key is Mod3, a modifier of the map that says nothing itself; KeyQ under it
  // is at the third level. A key whose level the map could not tell goes without one.
  EXPECT_EQ(feed(bridge, {{Kind::KeyDown, 66, 100, false, 0, true, true, 1},
                          {Kind::KeyDown, 24, 110, false, kModLevel3, true, false, 3},
                          {Kind::KeyUp, 24, 120, false, kModLevel3, true, false, 3},
                          {Kind::KeyUp, 66, 130, false, kModLevel3, true, true, 1},
                          {Kind::KeyDown, 44, 200, false, 0, true, false, 5},
                          {Kind::KeyDown, 38, 300, false, kModShift, true, false, 0}}),
            "key KeyQ altgr L3 110 · key KeyJ L5 200 · key KeyA shift 300");
}

TEST_F(HookBridgeTest, AHeldBackspaceDeletesOncePerServerRepeat) {
  HookBridge bridge(repeating(), false);
  EXPECT_EQ(feed(bridge, {{Kind::KeyDown, 22, 1000, false}, {Kind::KeyUp, 22, 1620, false}}),
            "backspace 1000 · backspace 1500 · backspace 1550 · backspace 1600");
  EXPECT_EQ(feed(bridge, {{Kind::KeyDown, 22, 2000, false},
                          {Kind::KeyDown, 38, 2100, false},  // typing on stops the repeat
                          {Kind::KeyUp, 38, 2150, false},
                          {Kind::KeyUp, 22, 3000, false}}),
            "backspace 2000 · key KeyA 2100");
  EXPECT_EQ(feed(bridge, {{Kind::KeyDown, 113, 4000, false}, {Kind::KeyUp, 113, 5000, false}}),
            "break 4000")
      << "a held break key breaks once";
}

TEST_F(HookBridgeTest, InjectedKeysCountOnlyWhenATestBuildAcceptsThem) {
  HookBridge production(repeating(), false);
  EXPECT_EQ(feed(production, {{Kind::KeyDown, 38, 100, true},
                              {Kind::KeyUp, 38, 110, true},
                              {Kind::KeyDown, 22, 200, true},
                              {Kind::KeyUp, 22, 900, true},
                              {Kind::KeyDown, 50, 950, true},  // an injected Shift changes nothing
                              {Kind::KeyDown, 38, 1000, false},
                              {Kind::KeyUp, 38, 1010, false}}),
            "key KeyA 1000")
      << "neither the injected keys nor the repeats of an injected Backspace";
  HookBridge tests(repeating(), true);
  EXPECT_EQ(feed(tests, {{Kind::KeyDown, 38, 2000, true}}), "key KeyA 2000");
}

TEST_F(HookBridgeTest, LeftMiddleAndRightClicksAndTheActiveWindowBreak) {
  HookBridge bridge(repeating(), false);
  EXPECT_EQ(feed(bridge, {{Kind::ButtonDown, 1, 10, false},
                          {Kind::ButtonDown, 2, 20, false},
                          {Kind::ButtonDown, 3, 30, false},
                          {Kind::ButtonDown, 4, 40, false},  // wheel
                          {Kind::ButtonDown, 8, 50, false},  // side button
                          {Kind::ForegroundChanged, 0, 60, false}}),
            "break 10 · break 20 · break 30 · break 60");
  EXPECT_FALSE(shared_->allowed.load()) << "the focus must be examined again";
  EXPECT_TRUE(wakes_.tryRecv()) << "the focus watcher is woken";
}

}  // namespace
}  // namespace tastora::x11
