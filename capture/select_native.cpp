#include "tastora/capture/launcher.hpp"

namespace tastora {

std::shared_ptr<CaptureLauncher> makePlatformCaptureLauncher() {
  return capture::makeNativeCaptureLauncher();
}

}  // namespace tastora
