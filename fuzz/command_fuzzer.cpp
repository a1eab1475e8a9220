// Any command call from the page, as "<command name>\n<argument text>": the service never
// crashes, answers with JSON or an error text, and what alltag_config reports afterwards is a
// configuration that reads back as itself.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tastora/capture.hpp"
#include "tastora/config.hpp"
#include "tastora/service.hpp"
#include "tastora/shell_port.hpp"

namespace {

using namespace tastora;

// A shell with no windows to speak of: every request succeeds and is forgotten.
class QuietShell final : public ShellPort {
 public:
  explicit QuietShell(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void emitEvent(std::string_view, std::string_view, std::string_view) override {}
  bool hasWindow(std::string_view) override { return true; }
  void showWindow(std::string_view) override {}
  void hideWindow(std::string_view) override {}
  void unminimizeWindow(std::string_view) override {}
  void focusWindow(std::string_view) override {}
  void placeWindow(std::string_view, int, int, int, int) override {}
  MaybeError createOverlayWindow(const OverlayWindowSpec&) override { return std::nullopt; }
  void setIgnoreMouse(std::string_view) override {}
  Result<std::uintptr_t> nativeHandle(std::string_view) override { return std::uintptr_t{1}; }
  std::optional<std::filesystem::path> configDirectory() override { return dir_; }
  MaybeError setAutostart(bool) override { return std::nullopt; }
  void exit(int) override {}
  MaybeError buildTray(const TrayMenu&) override { return std::nullopt; }
  void setTrayItemText(std::string_view, std::string_view) override {}
  void setTrayItemEnabled(std::string_view, bool) override {}

 private:
  std::filesystem::path dir_;
};

// Capture is not what is fuzzed here: every start is refused, as on a system without capture.
class RefusingLauncher final : public CaptureLauncher {
 public:
  Result<LaunchedCapture> launchCapture(std::shared_ptr<CaptureShared>,
                                        std::shared_ptr<CaptureSink>, bool) override {
    return Failure{"Der Alltagsmodus ist auf diesem System nicht verfügbar."};
  }
  void clearHookSlot() override {}
};

// One folder for the whole run, in memory where the system offers it: every accepted change is
// saved, and a disk's flush would slow the run down a hundredfold.
const std::filesystem::path& configFolder() {
  static const std::filesystem::path folder = [] {
    const bool shm = std::filesystem::is_directory("/dev/shm");
    std::string pattern =
        (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
        "tastora-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view command = input.substr(0, newline);
  const std::string_view args =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  std::error_code ignored;
  std::filesystem::remove(configFolder() / "alltag.json", ignored);
  QuietShell shell(configFolder());
  Service service(shell, std::make_shared<RefusingLauncher>());
  if (service.setup({})) std::abort();

  const auto result = service.dispatch(command, args);
  if (result && result.value().empty()) std::abort();

  const auto current = service.dispatch("alltag_config", "");
  if (!current) std::abort();
  const auto config = parseConfig(current.value());
  if (!config || !(config.value() == service.state()->configCopy())) std::abort();
  return 0;
}
