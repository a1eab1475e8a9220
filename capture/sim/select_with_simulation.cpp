#include <cstdlib>
#include <string_view>

#include "sim/script.hpp"
#include "sim/simulated_platform.hpp"
#include "tastora/capture/launcher.hpp"

namespace tastora {

// A test build of the program can run its everyday mode on the simulated desktop, fed from
// outside, so that the hint window and the page are tested end to end without a real desktop.
std::shared_ptr<CaptureLauncher> makePlatformCaptureLauncher() {
  const char* mode = std::getenv("TASTORA_CAPTURE");
  if (!mode || std::string_view(mode) != "simulated") return capture::makeNativeCaptureLauncher();
  auto platform = std::make_shared<capture::sim::SimulatedPlatform>();
  platform->echoDiagnostics(true);
  if (const char* script = std::getenv("TASTORA_CAPTURE_SCRIPT"); script && *script) {
    capture::sim::startScriptReader(platform, script);
  }
  return capture::makeCaptureLauncher(platform);
}

}  // namespace tastora
