#include "win/windows.hpp"

namespace tastora::capture::win {

namespace {

// The low-level hook's flags are handed over as they come.
static_assert(LLKHF_EXTENDED == kFlagExtended);
static_assert(LLKHF_INJECTED == kFlagInjected);

KeyDirection direction(WPARAM message) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:  // with Alt held, and for F10
      return KeyDirection::Down;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return KeyDirection::Up;
    default:
      return KeyDirection::None;
  }
}

// The hook procedures sit in the input path of the whole desktop: they translate, hand off and
// pass the event on, and never change or swallow it.
LRESULT CALLBACK keyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // The scan code goes over whole: its 0x200 bit marks the Control event the system sends
    // ahead of every AltGr press, which the translation drops. LLKHF_INJECTED marks software
    // input; LLKHF_EXTENDED tells the right-hand twins (AltGr, right Control, arrows) apart.
    onKeyboardEvent(direction(wParam), RawKeyEvent{event->scanCode, event->flags, event->time});
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK mouseProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION &&
      (wParam == WM_LBUTTONDOWN || wParam == WM_RBUTTONDOWN || wParam == WM_MBUTTONDOWN)) {
    // Injected clicks count like real ones: either way the user's typing sequence is over.
    onMouseButtonDown(reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->time);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK windowEventProc(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD time) {
  onWindowEvent(time);
}

class WindowsHooks final : public HookInstaller {
 public:
  WindowsHooks() : module_(GetModuleHandleW(nullptr)) {
    // A thread gets its message queue with its first window call; without one, the stop's
    // PostThreadMessageW would find nobody to deliver WM_QUIT to.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  }
  ~WindowsHooks() override {
    removeKeyboardHook();
    removeMouseHook();
    removeFocusEventHook();
    removeForegroundEventHook();
  }

  std::optional<std::string> installKeyboardHook() override {
    keyboard_ = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardProc, module_, 0);
    if (!keyboard_) return lastError();
    return std::nullopt;
  }
  std::optional<std::string> installMouseHook() override {
    mouse_ = SetWindowsHookExW(WH_MOUSE_LL, mouseProc, module_, 0);
    if (!mouse_) return lastError();
    return std::nullopt;
  }
  bool installFocusEventHook() override {
    focus_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, windowEventProc, 0, 0,
                             WINEVENT_OUTOFCONTEXT);
    return focus_ != nullptr;
  }
  bool installForegroundEventHook() override {
    foreground_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                  windowEventProc, 0, 0, WINEVENT_OUTOFCONTEXT);
    return foreground_ != nullptr;
  }
  void removeKeyboardHook() override { unhook(keyboard_); }
  void removeMouseHook() override { unhook(mouse_); }
  void removeFocusEventHook() override { unhookEvent(focus_); }
  void removeForegroundEventHook() override { unhookEvent(foreground_); }

  std::uint32_t threadId() override { return GetCurrentThreadId(); }

  void runMessageLoop() override {
    // Low-level and out-of-context hooks are delivered to the installing thread while it waits
    // in GetMessageW, which is why this thread does nothing but pump messages.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

 private:
  static std::string lastError() { return systemMessage(HRESULT_FROM_WIN32(GetLastError())); }
  static void unhook(HHOOK& hook) {
    if (hook) UnhookWindowsHookEx(hook);
    hook = nullptr;
  }
  static void unhookEvent(HWINEVENTHOOK& hook) {
    if (hook) UnhookWinEvent(hook);
    hook = nullptr;
  }

  HMODULE module_;
  HHOOK keyboard_ = nullptr;
  HHOOK mouse_ = nullptr;
  HWINEVENTHOOK focus_ = nullptr;
  HWINEVENTHOOK foreground_ = nullptr;
};

}  // namespace

std::unique_ptr<HookInstaller> openWindowsHooks() { return std::make_unique<WindowsHooks>(); }

void postQuitToThread(std::uint32_t threadId) { PostThreadMessageW(threadId, WM_QUIT, 0, 0); }

}  // namespace tastora::capture::win
