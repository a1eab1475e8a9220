/*
 * Builds without tests get this version, which never offers a capture launcher.
 */
#include "test_capture.hpp"

namespace tastora::shell {

std::shared_ptr<CaptureLauncher> testCaptureLauncher() { return nullptr; }

}  // namespace tastora::shell
