#include "win/windows.hpp"

namespace tastora::capture::win {

namespace {

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

// Looked up at run time: the per-monitor DPI query exists only from Windows 8.1 on.
GetDpiForMonitorFn dpiQuery() {
  static const auto query = [] {
    const HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return query;
}

}  // namespace

Monitor monitorNearPoint(Point point) {
  Monitor out;
  const HMONITOR monitor = MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor && GetMonitorInfoW(monitor, &info)) {
    out.workArea = Rect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  }
  UINT dpiX = 0;
  UINT dpiY = 0;
  if (const auto query = dpiQuery();
      monitor && query && SUCCEEDED(query(monitor, kEffectiveDpi, &dpiX, &dpiY)) && dpiX > 0) {
    out.dpi = static_cast<double>(dpiX);
  }
  return out;
}

}  // namespace tastora::capture::win
