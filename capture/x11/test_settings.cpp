#include "test_settings.hpp"

#include <cstdlib>
#include <cstring>

namespace tastora::x11 {

namespace {

#ifdef TASTORA_CAPTURE_TEST_INPUT
constexpr bool kTestBuild = true;
#else
constexpr bool kTestBuild = false;
#endif

constexpr const char* kSetting = "TASTORA_ACCEPT_INJECTED";

}  // namespace

bool acceptInjectedInput(const char* setting, bool testBuild) {
  return testBuild && setting != nullptr && std::strcmp(setting, "1") == 0;
}

bool acceptInjectedInput(void (*diagnostic)(std::string_view line)) {
  const char* setting = std::getenv(kSetting);
  if (setting && !kTestBuild && diagnostic) {
    diagnostic(
        "TASTORA_ACCEPT_INJECTED gilt nur in Testbauten; eingespielte Tasten bleiben "
        "unbeachtet.");
  }
  return acceptInjectedInput(setting, kTestBuild);
}

}  // namespace tastora::x11
