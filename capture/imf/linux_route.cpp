#include "linux_route.hpp"

#include "imf_platform.hpp"
#include "tastora/capture/launcher.hpp"
#include "x11_platform.hpp"

namespace tastora::imf {

LinuxRoute chooseLinuxRoute(const x11::SessionEnvironment& environment) {
  if (environment.sessionType == "wayland") return LinuxRoute::InputMethod;
  if (environment.sessionType == "x11") return LinuxRoute::X11;
  // No session type (a session started by hand): a Wayland display is the desktop's own.
  return environment.waylandDisplay.empty() ? LinuxRoute::X11 : LinuxRoute::InputMethod;
}

std::shared_ptr<CaptureLauncher> makeLinuxCaptureLauncher() {
  switch (chooseLinuxRoute(x11::currentEnvironment())) {
    case LinuxRoute::InputMethod:
      return makeImfCaptureLauncher();
    case LinuxRoute::X11:
      break;
  }
  return x11::makeX11CaptureLauncher();
}

}  // namespace tastora::imf

namespace tastora::capture {

std::shared_ptr<CaptureLauncher> makeNativeCaptureLauncher() {
  return imf::makeLinuxCaptureLauncher();
}

}  // namespace tastora::capture
