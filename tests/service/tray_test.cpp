#include "tastora/tray.hpp"

#include <gtest/gtest.h>

namespace tastora {
namespace {

TEST(TrayTexts, FollowTheConfiguration) {
  struct Case {
    bool consent;
    bool paused;
    HintMode hints;
    const char* pause;
    const char* hintsText;
  };
  for (const auto& c : {
           Case{false, false, HintMode::PerMinute, "Alltagsmodus einschalten …",
                "Hinweise ausschalten"},
           Case{false, true, HintMode::Off, "Alltagsmodus einschalten …", "Hinweise einschalten"},
           Case{true, false, HintMode::Every, "Erfassung pausieren (Strg+Alt+P)",
                "Hinweise ausschalten"},
           Case{true, true, HintMode::Off, "Erfassung fortsetzen (Strg+Alt+P)",
                "Hinweise einschalten"},
       }) {
    Config config = defaultConfig();
    config.consent = c.consent;
    config.paused = c.paused;
    config.hints = c.hints;
    EXPECT_EQ(pauseText(config), c.pause);
    EXPECT_EQ(hintsText(config), c.hintsText);
  }
  // The ellipsis is one character after a space, not three dots.
  EXPECT_EQ(pauseText(defaultConfig()).substr(24), " \u2026");
}

TEST(TrayTexts, ExcludeNamesTheProgram) {
  EXPECT_EQ(excludeText(""), "In diesem Programm nicht mehr erfassen");
  EXPECT_EQ(excludeText("notepad.exe"), "In notepad.exe nicht mehr erfassen");
}

TEST(TrayMenu, HasSevenEntriesWithExcludeDisabled) {
  Config config = defaultConfig();
  config.consent = true;
  const TrayMenu menu = initialTrayMenu(config);
  EXPECT_EQ(menu.iconId, "haupt");
  EXPECT_EQ(menu.tooltip, "Tastora");
  std::string rendered;
  for (const auto& entry : menu.entries) {
    rendered += entry.separator ? std::string("---")
                                : entry.id + "=" + entry.text + (entry.enabled ? "" : " (aus)");
    rendered += "\n";
  }
  EXPECT_EQ(rendered,
            "open=Trainer öffnen\n"
            "---\n"
            "pause=Erfassung pausieren (Strg+Alt+P)\n"
            "hints=Hinweise ausschalten\n"
            "exclude=In diesem Programm nicht mehr erfassen (aus)\n"
            "---\n"
            "quit=Beenden\n");
}

}  // namespace
}  // namespace tastora
