#pragma once

#include <string>
#include <string_view>

#include "tastora/config.hpp"
#include "tastora/shell_port.hpp"

namespace tastora {

// Menu item ids the shell hands back on activation.
namespace tray_id {
inline constexpr std::string_view open = "open";
inline constexpr std::string_view pause = "pause";
inline constexpr std::string_view hints = "hints";
inline constexpr std::string_view exclude = "exclude";
inline constexpr std::string_view quit = "quit";
}  // namespace tray_id

// The three items whose text changes, addressed by id through the shell.
struct TrayItems {
  std::string pause{tray_id::pause};
  std::string hints{tray_id::hints};
  std::string exclude{tray_id::exclude};
};

std::string pauseText(const Config& config);
std::string hintsText(const Config& config);
// "In diesem Programm nicht mehr erfassen" for "", else "In <name> nicht mehr erfassen".
std::string excludeText(std::string_view programName);

// The icon with its seven entries, texts and enabled states for a configuration.
TrayMenu initialTrayMenu(const Config& config);

}  // namespace tastora
