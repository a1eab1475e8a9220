// Examination and classification of the focused element on the simulated desktop, the caret
// rectangle, and the rounding of the accessibility service's rectangles.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/simulated_platform.hpp"
#include "tastora/capture/focus.hpp"
#include "tastora/config.hpp"

namespace tastora::capture {
namespace {

using sim::SimElement;
using sim::SimulatedPlatform;

SimElement element(ElementKind kind, std::string program) {
  SimElement e;
  e.kind = kind;
  e.program = std::move(program);
  return e;
}

template <class Change>
SimElement with(SimElement e, Change change) {
  change(e);
  return e;
}

TEST(Examination, AllowsOnlyPlainFieldsAndEditorDocumentsOfObservablePrograms) {
  const auto edit = [](const std::string& program) { return element(ElementKind::Edit, program); };
  const auto document = [](const std::string& program) {
    return element(ElementKind::Document, program);
  };
  struct Case {
    const char* name;
    std::optional<SimElement> focused;
    std::vector<std::string> excluded;
    bool allowed;
    const char* programName;
  };
  const std::vector<std::string>& defaults = defaultExcluded();
  const Case cases[] = {
      {"edit field", edit("C:\\Windows\\notepad.exe"), defaults, true, "notepad.exe"},
      {"edit field of any program", edit("D:\\Tools\\MyApp.EXE"), defaults, true, "myapp.exe"},
      {"password field", with(edit("C:\\Windows\\notepad.exe"), [](auto& e) { e.password = true; }),
       defaults, false, "notepad.exe"},
      {"password field in a browser",
       with(edit("C:\\Chrome\\chrome.exe"), [](auto& e) { e.password = true; }), defaults, false,
       "chrome.exe"},
      {"password document in an editor",
       with(document("C:\\Office\\WINWORD.EXE"), [](auto& e) { e.password = true; }), defaults,
       false, "winword.exe"},
      {"disabled field", with(edit("C:\\a\\notepad.exe"), [](auto& e) { e.enabled = false; }),
       defaults, false, "notepad.exe"},
      {"read-only field",
       with(edit("C:\\a\\notepad.exe"), [](auto& e) { e.readOnly = ReadOnly::ReadOnly; }), defaults,
       false, "notepad.exe"},
      {"field without a value pattern",
       with(edit("C:\\a\\notepad.exe"), [](auto& e) { e.readOnly = ReadOnly::NoPattern; }),
       defaults, true, "notepad.exe"},
      {"document in notepad", document("C:\\Windows\\notepad.exe"), defaults, true, "notepad.exe"},
      {"document in word", document("C:\\Office\\WINWORD.EXE"), defaults, true, "winword.exe"},
      {"document in chrome", document("C:\\Chrome\\chrome.exe"), defaults, false, "chrome.exe"},
      {"document in an unlisted program", document("C:\\a\\myapp.exe"), defaults, false,
       "myapp.exe"},
      {"document in a web view", document("C:\\a\\msedgewebview2.exe"), defaults, false,
       "msedgewebview2.exe"},
      {"document in gedit", document("/usr/bin/gedit"), defaults, true, "gedit"},
      {"document in LibreOffice", document("/usr/lib/libreoffice/program/soffice.bin"), defaults,
       true, "soffice.bin"},
      {"document in firefox", document("/usr/lib/firefox-esr/firefox-esr"), defaults, false,
       "firefox-esr"},
      {"document in chromium", document("/usr/lib/chromium/chromium"), defaults, false, "chromium"},
      {"default list excludes keepassxc on Linux", edit("/usr/bin/keepassxc"), defaults, false,
       "keepassxc"},
      {"other control", element(ElementKind::Other, "C:\\a\\notepad.exe"), defaults, false,
       "notepad.exe"},
      {"the trainer itself", with(edit(""), [](auto& e) { e.ownProcess = true; }), defaults, false,
       "tastora.exe"},
      {"no element", std::nullopt, defaults, false, ""},
      {"unreadable process",
       with(edit("C:\\a\\x.exe"), [](auto& e) { e.failing = sim::kReadProcessPath; }), defaults,
       false, ""},
      {"default list excludes keepass", edit("C:\\KeePass\\KeePass.exe"), defaults, false,
       "keepass.exe"},
      {"entry without .exe, other case",
       edit("C:\\k\\keepass.exe"),
       {"KeePass"},
       false,
       "keepass.exe"},
      {"entry as a full path",
       edit("C:\\k\\keepass.exe"),
       {"C:\\Programme\\KeePass.exe"},
       false,
       "keepass.exe"},
      {"entry keepass spares keepassxc",
       edit("C:\\k\\keepassxc.exe"),
       {"keepass"},
       true,
       "keepassxc.exe"},
  };
  for (const auto& c : cases) {
    auto platform = std::make_shared<SimulatedPlatform>();
    platform->focus(c.focused, 1);
    const auto session = platform->openFocusSession();
    const FocusCheck check = examineFocus(*session, SimulatedPlatform::kOwnProcessId, c.excluded);
    EXPECT_EQ(check.allowed, c.allowed) << c.name;
    EXPECT_EQ(check.programName, c.programName) << c.name;
    EXPECT_EQ(check.element != nullptr, c.focused.has_value()) << c.name;
  }
}

TEST(Examination, FailedReadsCountAgainstTheField) {
  struct Case {
    const char* name;
    unsigned failing;
    bool pathRead;
  };
  const Case cases[] = {
      {"control type", sim::kReadKind, false},    {"password flag", sim::kReadPassword, true},
      {"enabled flag", sim::kReadEnabled, true},  {"read-only flag", sim::kReadReadOnly, true},
      {"process id", sim::kReadProcessId, false},
  };
  for (const auto& c : cases) {
    auto platform = std::make_shared<SimulatedPlatform>();
    platform->focus(with(element(ElementKind::Edit, "C:\\a\\notepad.exe"),
                         [&](auto& e) { e.failing = c.failing; }),
                    1);
    const auto session = platform->openFocusSession();
    const FocusCheck check = examineFocus(*session, SimulatedPlatform::kOwnProcessId, {});
    EXPECT_FALSE(check.allowed) << c.name;
    EXPECT_EQ(check.programPath.has_value(), c.pathRead) << c.name;
    EXPECT_TRUE(check.element) << c.name << ": the element is still passed on";
  }
}

TEST(Examination, ReadsTheElementRectangleWhenItCan) {
  auto platform = std::make_shared<SimulatedPlatform>();
  auto field = element(ElementKind::Edit, "C:\\a\\notepad.exe");
  field.rect = Rect{10, 20, 300, 44};
  platform->focus(field, 1);
  auto session = platform->openFocusSession();
  EXPECT_EQ(examineFocus(*session, 1, {}).elementRect, (Rect{10, 20, 300, 44}));
  field.failing = sim::kReadRect;
  platform->focus(field, 2);
  EXPECT_FALSE(examineFocus(*session, 1, {}).elementRect);
}

TEST(FirstRectangle, RoundsHalvesAwayFromZeroAndClamps) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr auto max = std::numeric_limits<std::int32_t>::max();
  constexpr auto min = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::vector<double> groups;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {{1.5, 2.5, 10, 20}, Rect{2, 3, 12, 23}},
      {{-1.5, -2.5, 1, 1}, Rect{-2, -3, -1, -2}},
      {{100, 200, 0, 18, 5, 5, 5, 5}, Rect{100, 200, 100, 218}},
      {{100, 200, 1, 0}, std::nullopt},
      {{100, 200, 1, -3}, std::nullopt},
      {{100, 200, 1}, std::nullopt},
      {{}, std::nullopt},
      {{nan, 4, 2, 2}, Rect{0, 4, 0, 6}},
      {{1e12, -1e12, 1, 1}, Rect{max, min, max, min}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstRectangle(c.groups), c.expected) << ::testing::PrintToString(c.groups);
  }
}

TEST(CaretRect, PrefersTheSystemCaretAndFallsBackToTheCaretRange) {
  struct Case {
    const char* name;
    std::optional<Rect> systemCaret;
    std::optional<std::vector<double>> range, character;
    bool caretFails;
    std::optional<Rect> expected;
  };
  const std::vector<double> rangeRect = {300.4, 120, 0, 16};
  const Case cases[] = {
      {"system caret", Rect{50, 60, 52, 78}, rangeRect, {}, false, Rect{50, 60, 52, 78}},
      {"system caret 0 pixels wide", Rect{50, 60, 50, 78}, {}, {}, false, Rect{50, 60, 51, 78}},
      {"flat system caret, range instead",
       Rect{50, 60, 50, 60},
       rangeRect,
       {},
       false,
       Rect{300, 120, 301, 136}},
      {"caret range", std::nullopt, rangeRect, {}, false, Rect{300, 120, 301, 136}},
      {"range of height 0, one character instead", std::nullopt,
       std::vector<double>{300, 120, 0, 0}, std::vector<double>{300, 118, 9, 20}, false,
       Rect{300, 118, 301, 138}},
      {"empty range, one character instead", std::nullopt, std::vector<double>{},
       std::vector<double>{7, 8, 9, 10}, false, Rect{7, 8, 8, 18}},
      {"neither has a rectangle", std::nullopt, std::vector<double>{}, std::vector<double>{}, false,
       std::nullopt},
      {"no caret pattern", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
      {"caret read fails", std::nullopt, rangeRect, {}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto platform = std::make_shared<SimulatedPlatform>();
    auto field = element(ElementKind::Edit, "C:\\a\\notepad.exe");
    field.caretRange = c.range;
    field.caretCharacter = c.character;
    if (c.caretFails) field.failing = sim::kReadCaret;
    platform->focus(field, 1);
    platform->setSystemCaret(c.systemCaret);
    auto session = platform->openFocusSession();
    auto focused = session->focusedElement();
    EXPECT_EQ(caretRect(*session, focused.get()), c.expected) << c.name;
  }
  auto platform = std::make_shared<SimulatedPlatform>();
  auto session = platform->openFocusSession();
  EXPECT_FALSE(caretRect(*session, nullptr)) << "no element, no system caret";
}

}  // namespace
}  // namespace tastora::capture
