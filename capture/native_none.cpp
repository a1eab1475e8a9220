#include "tastora/capture/launcher.hpp"

namespace tastora::capture {

// No capture module for this system yet.
std::shared_ptr<CaptureLauncher> makeNativeCaptureLauncher() {
  return makeUnavailableCaptureLauncher();
}

}  // namespace tastora::capture
