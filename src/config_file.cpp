// Reading and writing alltag.json.

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform.hpp"
#include "tastora/config.hpp"

namespace tastora {

Config loadConfig(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return defaultConfig();
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return defaultConfig();
  auto config = parseConfig(text.str());
  return config ? std::move(config).value() : defaultConfig();
}

MaybeError saveConfig(const std::filesystem::path& path, const Config& config) {
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return error.message();
  }
  return platform::replaceFileDurably(path, configToFileText(config));
}

}  // namespace tastora
