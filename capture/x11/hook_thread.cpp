#include "x11_platform.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "hook_bridge.hpp"
#include "raw_input.hpp"
#include "xkb.hpp"

namespace tastora::x11 {

namespace {

std::uint32_t currentThreadId() { return static_cast<std::uint32_t>(gettid()); }

bool managerAnnouncesActiveWindow(Display* display) {
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  if (supported == None || active == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == active;
  }
  if (data) XFree(data);
  return found;
}

// The hook thread's side. Keyboard and mouse share one connection: opened by the first install,
// closed when both are removed.
class X11Hooks final : public capture::HookInstaller {
 public:
  X11Hooks(StopRegistry& stops, bool acceptInjected)
      : stops_(stops),
        acceptInjected_(acceptInjected),
        threadId_(currentThreadId()),
        stopFd_(eventfd(0, EFD_CLOEXEC)) {
    stops_.add(threadId_, stopFd_);
  }
  ~X11Hooks() override {
    stops_.remove(threadId_);
    close(stopFd_);
  }

  std::optional<std::string> installKeyboardHook() override { return connect(keyboard_); }
  std::optional<std::string> installMouseHook() override { return connect(mouse_); }
  // The bus's focus events are the focus session's (see the platform's description).
  bool installFocusEventHook() override { return input_ != nullptr; }
  bool installForegroundEventHook() override {
    return input_ != nullptr && managerAnnouncesActiveWindow(input_->display());
  }
  void removeKeyboardHook() override { disconnect(keyboard_); }
  void removeMouseHook() override { disconnect(mouse_); }
  void removeFocusEventHook() override {}
  void removeForegroundEventHook() override {}
  std::uint32_t threadId() override { return threadId_; }

  void runMessageLoop() override {
    if (!input_) return;
    HookBridge bridge(readRepeatControls(input_->display()), acceptInjected_);
    input_->run(stopFd_, bridge);
  }

 private:
  std::optional<std::string> connect(bool& installed) {
    if (!input_) {
      auto opened = RawInput::open();
      if (!opened) return opened.error();
      input_ = std::move(opened).value();
    }
    installed = true;
    return std::nullopt;
  }

  void disconnect(bool& installed) {
    installed = false;
    if (!keyboard_ && !mouse_) input_.reset();
  }

  StopRegistry& stops_;
  bool acceptInjected_;
  std::uint32_t threadId_;
  int stopFd_;
  std::unique_ptr<RawInput> input_;
  bool keyboard_ = false;
  bool mouse_ = false;
};

}  // namespace

void StopRegistry::add(std::uint32_t threadId, int fd) {
  std::lock_guard lock(mutex_);
  fds_[threadId] = fd;
}

void StopRegistry::remove(std::uint32_t threadId) {
  std::lock_guard lock(mutex_);
  fds_.erase(threadId);
}

void StopRegistry::signal(std::uint32_t threadId) {
  std::lock_guard lock(mutex_);
  const auto found = fds_.find(threadId);
  if (found == fds_.end()) return;
  const std::uint64_t one = 1;
  (void)!write(found->second, &one, sizeof one);
}

std::unique_ptr<capture::HookInstaller> openX11Hooks(StopRegistry& stops, bool acceptInjected) {
  return std::make_unique<X11Hooks>(stops, acceptInjected);
}

}  // namespace tastora::x11
