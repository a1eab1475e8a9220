#pragma once

#include <memory>

#include "tastora/capture.hpp"

namespace tastora::shell {

// The capture launcher a test of the running program asks for through its environment, or null
// when none is asked for. Builds without tests always return null, so a released program never
// contains a capture that others can steer.
std::shared_ptr<CaptureLauncher> testCaptureLauncher();

}  // namespace tastora::shell
