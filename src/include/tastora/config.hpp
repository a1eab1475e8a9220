#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tastora/result.hpp"

namespace tastora {

// Stored as a byte in the record shared with the capture module: 0 every, 1 perMinute, 2 off.
enum class HintMode : std::uint8_t { Every = 0, PerMinute = 1, Off = 2 };

std::string_view hintModeName(HintMode mode);  // "every", "perMinute", "off"
std::optional<HintMode> parseHintMode(std::string_view name);

// The everyday configuration, as the page sees it and as alltag.json holds it.
struct Config {
  bool consent = false;
  std::optional<std::string> consentAt;
  bool paused = false;
  HintMode hints = HintMode::PerMinute;
  std::vector<std::string> excluded;
  bool autostart = false;

  bool operator==(const Config&) const = default;
};

// The most names the exclusion list holds, and the longest name in Unicode scalar values (the
// longest path Windows programs are usually given).
inline constexpr std::size_t kMaxExcluded = 500;
inline constexpr std::size_t kMaxProgramName = 260;

// The twelve password managers and banking programs excluded out of the box.
const std::vector<std::string>& defaultExcluded();
Config defaultConfig();

// Strict decoding: missing keys take their defaults, unknown keys are skipped; a duplicate key
// anywhere in the text, a value of the wrong type, an unknown `hints` value or anything but
// white space after the object is an error (the text names the problem).
Result<Config> parseConfig(std::string_view jsonText);

// Compact text with the keys in their fixed order (command results).
std::string configToJson(const Config& config);
// Two-space indented text with the keys in their fixed order and no final line break (the file).
std::string configToFileText(const Config& config);

// The largest alltag.json that is read; the program writes a few kilobytes at most.
inline constexpr std::size_t kMaxConfigFileBytes = std::size_t{1} << 20;

// The configuration read at start, and why the file was refused when it is there but is no
// regular file of at most kMaxConfigFileBytes, is a link out of its folder, or cannot be read
// (nothing when it is missing or merely malformed).
struct LoadedConfig {
  Config config;
  std::optional<std::string> refused;
};

// Never fails: a missing, refused or malformed file yields the default configuration. Never waits
// for a FIFO or a device and never reads more than kMaxConfigFileBytes.
LoadedConfig readConfigFile(const std::filesystem::path& path);
Config loadConfig(const std::filesystem::path& path);
// Writes the file so that it is either the old or the new text, never a truncated one; returns
// the file system's error text on failure. A symbolic link keeps pointing where it did (the file
// it points to is replaced) as long as the folder it points into exists; the file is private to
// its owner (0600, its folder 0700), and a read-only file is not replaced but reported.
MaybeError saveConfig(const std::filesystem::path& path, const Config& config);
// Removes the temporary files that saves killed half-way left beside the file (and beside the
// file a link points to). Call before the first save.
void removeInterruptedSaves(const std::filesystem::path& path);

}  // namespace tastora
