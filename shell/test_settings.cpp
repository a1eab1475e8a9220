#include "test_settings.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace tastora::shell {
namespace {

// Everything the tests can switch through the environment. The simulated desktop's two are not
// even compiled into other builds; TASTORA_ACCEPT_INJECTED is reported by the capture itself.
constexpr std::array kTestSettings{"TASTORA_WEB_ROOT", "TASTORA_DOWNLOAD_DIR", "TASTORA_AUTO_CONFIRM",
                                   "TASTORA_CAPTURE", "TASTORA_CAPTURE_SCRIPT"};

}  // namespace

std::optional<std::string> ignoredTestSettingsLine(bool testBuild, const std::function<bool(const char*)>& isSet) {
  if (testBuild) return std::nullopt;
  std::string names;
  for (const char* name : kTestSettings) {
    if (!isSet(name)) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  if (names.empty()) return std::nullopt;
  return "Tastora: diese Testeinstellungen gelten nur in Testbauten und bleiben unbeachtet: " + names;
}

void reportIgnoredTestSettings() {
  const auto line = ignoredTestSettingsLine(kTestBuild, [](const char* name) { return std::getenv(name) != nullptr; });
  if (!line) return;
  std::fprintf(stderr, "%s\n", line->c_str());
  std::fflush(stderr);
}

}  // namespace tastora::shell
