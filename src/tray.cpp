#include "tastora/tray.hpp"

namespace tastora {

std::string pauseText(const Config& config) {
  if (!config.consent) return "Alltagsmodus einschalten \u2026";
  return config.paused ? "Erfassung fortsetzen (Strg+Alt+P)" : "Erfassung pausieren (Strg+Alt+P)";
}

std::string hintsText(const Config& config) {
  return config.hints == HintMode::Off ? "Hinweise einschalten" : "Hinweise ausschalten";
}

std::string excludeText(std::string_view programName) {
  if (programName.empty()) return "In diesem Programm nicht mehr erfassen";
  return "In " + std::string(programName) + " nicht mehr erfassen";
}

TrayMenu initialTrayMenu(const Config& config) {
  TrayMenu menu;
  menu.iconId = "haupt";
  menu.tooltip = "Tastora";
  const auto item = [](std::string_view id, std::string text, bool enabled) {
    return TrayEntry{std::string(id), std::move(text), enabled, false};
  };
  const TrayEntry separator{"", "", true, true};
  menu.entries = {
      item(tray_id::open, "Trainer öffnen", true),
      separator,
      item(tray_id::pause, pauseText(config), true),
      item(tray_id::hints, hintsText(config), true),
      // Stays disabled until the capture module has seen a program that may be observed.
      item(tray_id::exclude, excludeText(""), false),
      separator,
      item(tray_id::quit, "Beenden", true),
  };
  return menu;
}

}  // namespace tastora
