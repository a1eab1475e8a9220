// The hint rule, the placement geometry and the placement passes.

#include <gtest/gtest.h>

#include "render.hpp"
#include "sim/simulated_platform.hpp"
#include "tastora/capture/hint.hpp"

namespace tastora::capture {
namespace {

using testing::joined;

TEST(HintMetrics, ScaleWithTheMonitorRoundingHalvesAwayFromZero) {
  EXPECT_EQ(hintMetrics(1.0), (HintMetrics{150, 30, 4, 28, 2}));
  EXPECT_EQ(hintMetrics(1.5), (HintMetrics{225, 45, 6, 42, 3}));  // 144 DPI
  EXPECT_EQ(hintMetrics(1.25), (HintMetrics{188, 38, 5, 35, 3}));
}

TEST(HintPlacement, PlacesBesideBelowOrAboveTheCaretOrByTheElement) {
  const Rect screen{0, 0, 1920, 1040};
  struct Case {
    const char* name;
    std::optional<Rect> caret;
    std::optional<Rect> element;
    Rect workArea;
    double scale;
    std::optional<Point> expected;
  };
  const Case cases[] = {
      {"right of the caret, centred on its line",
       Rect{500, 300, 501, 318},
       {},
       screen,
       1,
       Point{529, 294}},
      {"144 DPI: 42 pixels right of the caret",
       Rect{500, 300, 501, 318},
       {},
       screen,
       1.5,
       Point{543, 287}},
      {"too close to the right edge: below, aligned with the caret",
       Rect{1750, 300, 1751, 318},
       {},
       screen,
       1,
       Point{1750, 322}},
      {"below would leave the screen: above",
       Rect{1750, 1020, 1751, 1038},
       {},
       screen,
       1,
       Point{1750, 986}},
      {"caret at the top edge: not centred beside it",
       Rect{500, 0, 501, 18},
       {},
       screen,
       1,
       Point{500, 22}},
      {"single-line field: below the field, inside its width", Rect{390, 103, 391, 121},
       Rect{100, 100, 400, 124}, screen, 1, Point{246, 128}},
      {"last line of a tall field: above the caret line", Rect{590, 380, 591, 398},
       Rect{100, 100, 600, 400}, screen, 1, Point{446, 346}},
      {"caret outside the element: screen bounds", Rect{1750, 300, 1751, 318},
       Rect{100, 100, 600, 400}, screen, 1, Point{1750, 322}},
      {"no caret, tall element: its top right corner",
       {},
       Rect{100, 100, 600, 400},
       screen,
       1,
       Point{446, 104}},
      {"no caret, short element: just below it",
       {},
       Rect{100, 100, 600, 120},
       screen,
       1,
       Point{446, 124}},
      {"flat caret counts as none", Rect{500, 300, 501, 300}, Rect{100, 100, 600, 120}, screen, 1,
       Point{446, 124}},
      {"kept inside a second monitor's work area",
       {},
       Rect{1930, 5, 1990, 20},
       Rect{1920, 0, 3840, 1040},
       1,
       Point{1920, 24}},
      {"work area smaller than the hint: its top left",
       Rect{10, 10, 11, 28},
       {},
       Rect{0, 0, 100, 20},
       1,
       Point{0, 0}},
      {"element of zero size and no caret", {}, Rect{100, 100, 100, 140}, screen, 1, std::nullopt},
      {"nothing known", {}, {}, screen, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placeHintWindow(c.caret, c.element, c.workArea, hintMetrics(c.scale)), c.expected)
        << c.name;
  }
}

// One focus change as the hint rule sees it.
struct Focus {
  const char* program;  // "" for an unreadable path
  std::int64_t at;
  bool changed = true;
  bool allowed = true;
};

std::string decideAll(HintRule& rule, CaptureShared& shared, const std::vector<Focus>& steps) {
  std::vector<std::string> out;
  for (const auto& step : steps) {
    FocusCheck check;
    check.element = std::shared_ptr<FocusedElement>(reinterpret_cast<FocusedElement*>(1),
                                                    [](FocusedElement*) {});
    check.allowed = step.allowed;
    check.programPath = std::string("C:\\Programme\\") + step.program;
    if (*step.program == '\0') check.programPath = "";
    const auto text = rule.decide(step.changed, check, shared, step.at);
    out.push_back(text ? *text : "-");
  }
  return joined(out);
}

void prepare(CaptureShared& shared, HintMode mode, std::optional<std::string> tip) {
  shared.consent = true;
  shared.setHintMode(mode);
  shared.setTip(std::move(tip));
}

TEST(HintRule, OncePerMinuteAndProgramAlternatingWithTheTip) {
  CaptureShared shared;
  prepare(shared, HintMode::PerMinute, "Achte auf das ü");
  HintRule rule;
  EXPECT_EQ(decideAll(rule, shared,
                      {{"notepad.exe", 0},
                       {"NOTEPAD.EXE", 1000},
                       {"winword.exe", 5000},
                       {"notepad.exe", 59'999},
                       {"notepad.exe", 60'000},
                       {"winword.exe", 64'999},
                       {"winword.exe", 65'000}}),
            "Tastora · - · Achte auf das ü · - · Tastora · - · Achte auf das ü");
}

TEST(HintRule, EveryChangeInModeEvery) {
  CaptureShared shared;
  prepare(shared, HintMode::Every, "  Achte auf das ü ");
  HintRule rule;
  EXPECT_EQ(decideAll(rule, shared, {{"notepad.exe", 0}, {"notepad.exe", 10}, {"notepad.exe", 20}}),
            "Tastora · Achte auf das ü · Tastora");
}

TEST(HintRule, NoHintWithoutAChangeOrWhenNotDue) {
  struct Case {
    const char* name;
    Focus focus;
    bool consent = true, paused = false;
    HintMode mode = HintMode::Every;
  };
  const Case cases[] = {
      {"element unchanged", {"notepad.exe", 0, false}},
      {"not allowed", {"notepad.exe", 0, true, false}},
      {"path unknown", {"", 0}},
      {"without consent", {"notepad.exe", 0}, false},
      {"paused", {"notepad.exe", 0}, true, true},
      {"hints off", {"notepad.exe", 0}, true, false, HintMode::Off},
  };
  for (const auto& c : cases) {
    CaptureShared shared;
    prepare(shared, c.mode, "Achte auf das e");
    shared.consent = c.consent;
    shared.paused = c.paused;
    HintRule rule;
    EXPECT_EQ(decideAll(rule, shared, {c.focus}), "-") << c.name;
  }
  HintRule rule;
  CaptureShared shared;
  prepare(shared, HintMode::Every, std::nullopt);
  FocusCheck noElement;
  noElement.allowed = true;
  noElement.programPath = "C:\\notepad.exe";
  EXPECT_FALSE(rule.decide(true, noElement, shared, 0)) << "no element";
}

TEST(HintRule, BlankTipCountsAsNone) {
  CaptureShared shared;
  prepare(shared, HintMode::Every, " \t ");
  HintRule rule;
  EXPECT_EQ(decideAll(rule, shared, {{"a.exe", 0}, {"a.exe", 1}}), "Tastora · Tastora");
}

TEST(HintRule, SwitchToPerMinuteRemembersHintsShownInModeEvery) {
  CaptureShared shared;
  prepare(shared, HintMode::Every, "Tipp");
  HintRule rule;
  EXPECT_EQ(decideAll(rule, shared, {{"a.exe", 0}, {"a.exe", 10'000}}), "Tastora · Tipp");
  shared.setHintMode(HintMode::PerMinute);
  EXPECT_EQ(decideAll(rule, shared, {{"a.exe", 40'000}, {"a.exe", 70'000}, {"b.exe", 70'001}}),
            "- · Tastora · Tipp");
}

// Placement passes on the simulated desktop with a scripted clock and wake channel.
class PlacementPasses : public ::testing::Test {
 protected:
  class Sink final : public CaptureSink {
   public:
    void key(const AlltagKeyEvent&) override {}
    void pausedChanged(bool) override {}
    void programChanged(std::string_view, bool) override {}
    void showHint(std::string_view text) override { log.push_back("show " + std::string(text)); }
    void placeHint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
      log.push_back("place " + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(w) + "x" + std::to_string(h));
    }
    void hideHint() override { log.push_back("hide"); }
    std::vector<std::string> log;
  };

  void SetUp() override {
    shared.consent = true;
    sim::SimElement field;
    field.rect = Rect{100, 100, 600, 400};
    platform->focus(field, 1);
    platform->setSystemCaret(Rect{200, 200, 201, 218});
    session = platform->openFocusSession();
    check.element = session->focusedElement();
    check.elementRect = field.rect;
  }

  // Runs the passes; `between(pass)` runs in each wait and says how it ends.
  WakeWait run(const std::function<WakeWait(int)>& between) {
    int pass = 0;
    PlacementEnv env{*session, sink, shared, [&] { return now; },
                     [&](std::chrono::milliseconds wait) {
                       EXPECT_EQ(wait, std::chrono::milliseconds(80));
                       now += 80;
                       return between(++pass);
                     }};
    const auto ended = showHintWithPlacement(env, "Tastora", check);
    passes = pass;
    return ended;
  }

  std::shared_ptr<sim::SimulatedPlatform> platform = std::make_shared<sim::SimulatedPlatform>();
  std::unique_ptr<FocusSession> session;
  CaptureShared shared;
  FocusCheck check;
  Sink sink;
  std::int64_t now = 0;
  int passes = 0;
};

TEST_F(PlacementPasses, FollowTheCaretForThreePointTwoSecondsThenHide) {
  const auto ended = run([&](int pass) {
    // A one-pixel jitter does not move the window; a real move does.
    if (pass == 3) platform->setSystemCaret(Rect{201, 201, 202, 219});
    if (pass == 5) platform->setSystemCaret(Rect{260, 200, 261, 218});
    return WakeWait::Timeout;
  });
  EXPECT_EQ(ended, WakeWait::Timeout);
  EXPECT_EQ(passes, 40) << "the pass at 3200 ms is the last";
  EXPECT_EQ(joined(sink.log), "show Tastora · place 229,194 150x30 · place 289,194 150x30 · hide");
}

TEST_F(PlacementPasses, EndEarlyOnWakeSignalConsentOrPause) {
  struct Case {
    const char* name;
    std::function<void()> atSecondPass;
    WakeWait wait;
    WakeWait ended;
  };
  const Case cases[] = {
      {"focus changed or clicked", [] {}, WakeWait::Woken, WakeWait::Woken},
      {"capture stopped", [] {}, WakeWait::Closed, WakeWait::Closed},
      {"consent withdrawn", [&] { shared.consent = false; }, WakeWait::Timeout, WakeWait::Timeout},
      {"paused", [&] { shared.paused = true; }, WakeWait::Timeout, WakeWait::Timeout},
  };
  for (const auto& c : cases) {
    sink.log.clear();
    shared.consent = true;
    shared.paused = false;
    const auto ended = run([&](int pass) {
      if (pass < 2) return WakeWait::Timeout;
      c.atSecondPass();
      return c.wait;
    });
    EXPECT_EQ(ended, c.ended) << c.name;
    EXPECT_EQ(joined(sink.log), "show Tastora · place 229,194 150x30 · hide") << c.name;
    EXPECT_LE(passes, 2) << c.name;
  }
}

TEST_F(PlacementPasses, WithoutCaretOrElementNothingIsPlacedOrHidden) {
  platform->setSystemCaret(std::nullopt);
  check.elementRect.reset();
  run([](int) { return WakeWait::Timeout; });
  EXPECT_EQ(joined(sink.log), "show Tastora");
  EXPECT_EQ(passes, 0);

  sink.log.clear();
  check.elementRect = Rect{100, 100, 100, 100};  // known, but of no size: passes go on unplaced
  run([](int) { return WakeWait::Timeout; });
  EXPECT_EQ(joined(sink.log), "show Tastora");
  EXPECT_EQ(passes, 40);
}

TEST_F(PlacementPasses, UseTheNearestMonitorAndFallBackWhenItCannotBeRead) {
  platform->setMonitors({{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 96.0},
                         {Rect{1920, 0, 3840, 1080}, Rect{1920, 0, 3840, 1040}, 144.0}});
  platform->setSystemCaret(Rect{2000, 200, 2001, 218});
  run([](int) { return WakeWait::Woken; });
  EXPECT_EQ(joined(sink.log), "show Tastora · place 2043,187 225x45 · hide");

  sink.log.clear();
  platform->setMonitors({{Rect{0, 0, 1920, 1080}, std::nullopt, std::nullopt}});
  platform->setSystemCaret(Rect{1900, 1070, 1901, 1088});
  run([](int) { return WakeWait::Woken; });
  EXPECT_EQ(joined(sink.log), "show Tastora · place 1766,1036 150x30 · hide")
      << "1920×1080 at scale 1 when the monitor cannot be read";
}

}  // namespace
}  // namespace tastora::capture
