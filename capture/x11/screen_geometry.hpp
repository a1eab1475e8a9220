#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The library's own names, declared here so that its headers stay out of this one.
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier)

namespace tastora::x11 {

struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Where a hint may go near a point, and how large the desktop draws things there.
struct ScreenAt {
  ScreenRect workArea;
  double scale = 1.0;
  bool operator==(const ScreenAt&) const = default;
};

// Pure parts, over what the X server reports.
//
// The monitor that contains the point, else the nearest one; nullopt for an empty list.
std::optional<ScreenRect> nearestMonitor(const std::vector<ScreenRect>& monitors, std::int32_t x,
                                         std::int32_t y);
// The work area on that monitor: the window manager's work area (which spans all monitors) cut to
// the monitor, or the monitor itself without one or when they do not overlap.
ScreenRect workAreaOn(const ScreenRect& monitor, const std::optional<ScreenRect>& managerArea);
// The desktop's scale from its resource database text (the "Xft.dpi" entry that desktops set for
// their scaling, the counterpart of an effective DPI): dpi / 96; 1.0 without a usable entry.
double scaleFromResources(std::string_view resources);

// Reads monitors (RandR), the window manager's _NET_WORKAREA for the current desktop and the
// resource database, and picks the work area and scale at the point. Falls back to the whole
// screen when RandR has no monitors.
ScreenAt screenAt(Display* display, std::int32_t x, std::int32_t y);

}  // namespace tastora::x11
