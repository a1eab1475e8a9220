#include "tastora/capture/launcher.hpp"
#include "win/windows.hpp"

namespace tastora::capture {

namespace {

class WindowsPlatform final : public CapturePlatform {
 public:
  std::unique_ptr<HookInstaller> openHooks() override { return win::openWindowsHooks(); }
  void postQuit(std::uint32_t threadId) override { win::postQuitToThread(threadId); }
  std::unique_ptr<FocusSession> openFocusSession() override { return win::openAutomationSession(); }
};

}  // namespace

std::shared_ptr<CaptureLauncher> makeNativeCaptureLauncher() {
  return makeCaptureLauncher(std::make_shared<WindowsPlatform>());
}

}  // namespace tastora::capture
