#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <vector>

#include "field_rules.hpp"
#include "focus_owner.hpp"
#include "screen_geometry.hpp"
#include "session_checks.hpp"
#include "test_settings.hpp"

namespace tastora::x11 {
namespace {

// Role and states as the toolkits report them for each kind of field.
TEST(JudgeField, TellsFieldsApartAsEachToolkitReportsThem) {
  struct Case {
    const char* field;
    FieldFacts facts;
    FieldVerdict verdict;
  };
  constexpr bool y = true;
  constexpr bool n = false;
  using K = FieldKind;
  const std::vector<Case> cases = {
      // role, editable, readOnly, enabled, sensitive, read
      {"GTK normal", {ATSPI_ROLE_TEXT, y, n, y, y, y}, {K::Edit, n}},
      {"GTK password", {ATSPI_ROLE_PASSWORD_TEXT, y, n, y, y, y}, {K::Edit, y}},
      {"GTK read-only (EDITABLE missing)", {ATSPI_ROLE_TEXT, n, n, y, y, y}, {K::Edit, y}},
      {"GTK multi-line", {ATSPI_ROLE_TEXT, y, n, y, y, y}, {K::Edit, n}},
      {"Qt read-only (EDITABLE and READ_ONLY)", {ATSPI_ROLE_TEXT, y, y, y, y, y}, {K::Edit, y}},
      {"browser field", {ATSPI_ROLE_ENTRY, y, n, y, y, y}, {K::Edit, n}},
      {"browser read-only (not ENABLED)", {ATSPI_ROLE_ENTRY, y, y, n, y, y}, {K::Edit, y}},
      {"insensitive field", {ATSPI_ROLE_ENTRY, y, n, y, n, y}, {K::Edit, y}},
      {"word processor paragraph", {ATSPI_ROLE_PARAGRAPH, y, n, y, y, y}, {K::Document, n}},
      {"document", {ATSPI_ROLE_DOCUMENT_TEXT, y, n, y, y, y}, {K::Document, n}},
      {"web document", {ATSPI_ROLE_DOCUMENT_WEB, y, n, y, y, y}, {K::Document, n}},
      {"contenteditable section", {ATSPI_ROLE_SECTION, y, n, y, y, y}, {K::Other, n}},
      {"button", {ATSPI_ROLE_PUSH_BUTTON, n, n, y, y, y}, {K::Other, y}},
      {"unreadable element", {ATSPI_ROLE_TEXT, y, n, y, y, n}, {K::Other, y}},
  };
  for (const auto& c : cases) EXPECT_EQ(judgeField(c.facts), c.verdict) << c.field;
}

TEST(ToolkitScale, DerivesTheFactorOnlyFromAClearRatio) {
  struct Case {
    std::int32_t physical, logical;
    double scale;
  };
  const std::vector<Case> cases = {
      {840, 420, 2.0},  {630, 420, 1.5}, {525, 420, 1.25},
      {420, 420, 1.0},  {430, 420, 1.0},  // a window caught mid-resize
      {0, 420, 1.0},    {420, 0, 1.0},   {420, -5, 1.0},
      {4200, 420, 1.0},  // no toolkit scales tenfold
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(toolkitScale(c.physical, c.logical), c.scale)
        << c.physical << " / " << c.logical;
  }
}

TEST(ScreenGeometry, PicksTheMonitorAtOrNearestThePoint) {
  const std::vector<ScreenRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1200}};
  EXPECT_EQ(nearestMonitor(monitors, 100, 100), monitors[0]);
  EXPECT_EQ(nearestMonitor(monitors, 1920, 1100), monitors[1]) << "inside the second only";
  EXPECT_EQ(nearestMonitor(monitors, 1000, 1150), monitors[0]) << "below the first, nearer";
  EXPECT_EQ(nearestMonitor(monitors, -50, 500), monitors[0]);
  EXPECT_EQ(nearestMonitor({}, 0, 0), std::nullopt);
}

TEST(ScreenGeometry, CutsTheManagersWorkAreaToTheMonitor) {
  const ScreenRect monitor{1920, 0, 3840, 1200};
  EXPECT_EQ(workAreaOn(monitor, std::nullopt), monitor) << "no window manager";
  EXPECT_EQ(workAreaOn(monitor, ScreenRect{0, 32, 3840, 1200}), (ScreenRect{1920, 32, 3840, 1200}))
      << "a top panel across both monitors";
  EXPECT_EQ(workAreaOn(monitor, ScreenRect{0, 0, 1920, 1080}), monitor)
      << "a work area that misses the monitor is ignored";
}

TEST(ScreenGeometry, ReadsTheDesktopScaleFromXftDpi) {
  struct Case {
    const char* resources;
    double scale;
  };
  const std::vector<Case> cases = {
      {"Xft.dpi:\t192\n", 2.0},  {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\n", 1.5},
      {"Xft.dpi: 120", 1.25},    {"", 1.0},
      {"Xft.dpix:\t192\n", 1.0}, {"Xft.dpi:\tviel\n", 1.0},
      {"Xft.dpi:\t9600\n", 1.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(scaleFromResources(c.resources), c.scale) << c.resources;
}

TEST(SessionProblem, RefusesWaylandAndMissingDisplaysWithTheReason) {
  EXPECT_EQ(sessionProblem({"x11", "", ":0"}), std::nullopt);
  EXPECT_EQ(sessionProblem({"", "", ":1"}), std::nullopt) << "no session type (a plain X server)";
  const auto wayland = sessionProblem({"wayland", "wayland-0", ":0"});
  ASSERT_TRUE(wayland);
  EXPECT_TRUE(
      wayland->starts_with("Der Alltagsmodus braucht eine X11-Sitzung. In einer "
                           "Wayland-Sitzung"));
  EXPECT_EQ(sessionProblem({"x11", "wayland-0", ":0"}), wayland)
      << "a Wayland compositor running, whatever the session type says";
  EXPECT_EQ(sessionProblem({"tty", "", ""}), "Der Alltagsmodus braucht eine X11-Sitzung.");
}

TEST(AcceptInjectedInput, OnlyATestBuildWithTheSettingAtOneAccepts) {
  EXPECT_TRUE(acceptInjectedInput("1", true));
  EXPECT_FALSE(acceptInjectedInput("1", false)) << "a build for users";
  EXPECT_FALSE(acceptInjectedInput(nullptr, true));
  EXPECT_FALSE(acceptInjectedInput("0", true));
  EXPECT_FALSE(acceptInjectedInput("yes", true));
}

}  // namespace
}  // namespace tastora::x11
