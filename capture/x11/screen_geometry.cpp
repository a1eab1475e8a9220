#include "screen_geometry.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tastora::x11 {

namespace {

std::int64_t distanceSquared(const ScreenRect& r, std::int32_t x, std::int32_t y) {
  const std::int64_t dx = x < r.left ? r.left - x : (x >= r.right ? x - (r.right - 1) : 0);
  const std::int64_t dy = y < r.top ? r.top - y : (y >= r.bottom ? y - (r.bottom - 1) : 0);
  return dx * dx + dy * dy;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// A window property of 32-bit items; Xlib hands them out as longs.
std::vector<long> cardinals(Display* display, Window window, const char* name) {
  std::vector<long> out;
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return out;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 1024, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const long*>(data);
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return out;
}

std::optional<ScreenRect> managerWorkArea(Display* display, Window root) {
  const auto areas = cardinals(display, root, "_NET_WORKAREA");
  if (areas.size() < 4) return std::nullopt;
  const auto current = cardinals(display, root, "_NET_CURRENT_DESKTOP");
  std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
  if (desktop * 4 + 4 > areas.size()) desktop = 0;
  const auto* a = &areas[desktop * 4];
  return ScreenRect{static_cast<std::int32_t>(a[0]), static_cast<std::int32_t>(a[1]),
                    static_cast<std::int32_t>(a[0] + a[2]), static_cast<std::int32_t>(a[1] + a[3])};
}

std::vector<ScreenRect> monitors(Display* display, Window root) {
  std::vector<ScreenRect> out;
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
  if (info) {
    for (int i = 0; i < count; ++i) {
      out.push_back({info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height});
    }
    XRRFreeMonitors(info);
  }
  return out;
}

}  // namespace

std::optional<ScreenRect> nearestMonitor(const std::vector<ScreenRect>& monitors, std::int32_t x,
                                         std::int32_t y) {
  const ScreenRect* best = nullptr;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (const auto& monitor : monitors) {
    const auto distance = distanceSquared(monitor, x, y);
    if (distance < bestDistance) {
      best = &monitor;
      bestDistance = distance;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

ScreenRect workAreaOn(const ScreenRect& monitor, const std::optional<ScreenRect>& managerArea) {
  if (!managerArea) return monitor;
  const ScreenRect cut{
      std::max(monitor.left, managerArea->left), std::max(monitor.top, managerArea->top),
      std::min(monitor.right, managerArea->right), std::min(monitor.bottom, managerArea->bottom)};
  if (cut.left >= cut.right || cut.top >= cut.bottom) return monitor;
  return cut;
}

double scaleFromResources(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  while (!resources.empty()) {
    const auto end = resources.find('\n');
    const auto line = trim(resources.substr(0, end));
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    if (!line.starts_with(kKey)) continue;
    const auto value = trim(line.substr(kKey.size()));
    double dpi = 0;
    const auto parsed = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // Desktops scale between 1× and 4×; anything outside is a broken entry, not a setting.
    if (parsed.ec == std::errc() && std::isfinite(dpi) && dpi >= 48 && dpi <= 480) {
      return dpi / 96.0;
    }
    return 1.0;
  }
  return 1.0;
}

ScreenAt screenAt(Display* display, std::int32_t x, std::int32_t y) {
  const Window root = DefaultRootWindow(display);
  auto list = monitors(display, root);
  if (list.empty()) {
    const int screen = DefaultScreen(display);
    list.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  }
  const ScreenRect monitor = nearestMonitor(list, x, y).value_or(list.front());
  ScreenAt out;
  out.workArea = workAreaOn(monitor, managerWorkArea(display, root));
  const char* resources = XResourceManagerString(display);
  out.scale = resources ? scaleFromResources(resources) : 1.0;
  return out;
}

}  // namespace tastora::x11
