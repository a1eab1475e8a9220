#include "win/windows.hpp"

namespace tastora::capture::win {

std::optional<Rect> foregroundCaret() {
  const HWND window = GetForegroundWindow();
  if (!window) return std::nullopt;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(thread, &info) || !info.hwndCaret) return std::nullopt;
  // The caret is reported in the client coordinates of its own window.
  POINT topLeft{info.rcCaret.left, info.rcCaret.top};
  POINT bottomRight{info.rcCaret.right, info.rcCaret.bottom};
  if (!ClientToScreen(info.hwndCaret, &topLeft) || !ClientToScreen(info.hwndCaret, &bottomRight)) {
    return std::nullopt;
  }
  return Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

}  // namespace tastora::capture::win
