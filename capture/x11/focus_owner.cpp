#include "focus_owner.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <cmath>

namespace tastora::x11 {

std::optional<FocusOwner::Owner> FocusOwner::read() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focus == None) return std::nullopt;
  const Window root = DefaultRootWindow(display_);
  if (focus == PointerRoot || focus == root) {
    // Without a window manager the focus follows the pointer: the window under it has the keys.
    Window rootReturn = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) ||
        child == None) {
      return std::nullopt;
    }
    focus = child;
  }
  if (focus == cachedWindow_) return Owner{focus, cachedPid_};

  XResClientIdSpec spec{focus, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  std::uint32_t pid = 0;
  if (XResQueryClientIds(display_, 1, &spec, &count, &ids) == Success) {
    for (long i = 0; i < count; ++i) {
      if (XResGetClientIdType(&ids[i]) != XRES_CLIENT_ID_PID) continue;
      const pid_t value = XResGetClientPid(&ids[i]);
      if (value > 0) pid = static_cast<std::uint32_t>(value);
    }
    XResClientIdsDestroy(count, ids);
  }
  if (pid == 0) return std::nullopt;
  cachedWindow_ = focus;
  cachedPid_ = pid;
  return Owner{focus, pid};
}

std::vector<std::string> FocusOwner::windowClass(unsigned long window) {
  // A program's windows are rarely nested deeper than this below its top-level one.
  for (int depth = 0; depth < 8 && window != None; ++depth) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) != 0) {
      std::vector<std::string> names;
      for (const char* name : {hint.res_name, hint.res_class}) {
        if (name && *name) names.emplace_back(name);
      }
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      return names;
    }
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root) break;
    window = parent;
  }
  return {};
}

std::optional<std::int32_t> FocusOwner::windowWidth(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
  return attributes.width;
}

double toolkitScale(std::int32_t physicalWidth, std::int32_t logicalWidth) {
  if (physicalWidth <= 0 || logicalWidth <= 0) return 1.0;
  const double scale = static_cast<double>(physicalWidth) / logicalWidth;
  // Toolkits scale by whole or simple fractional steps; a ratio this close to 1 is a window that
  // is being resized between the two reads, not a scale.
  if (std::fabs(scale - 1.0) < 0.05 || scale < 0.5 || scale > 4.0) return 1.0;
  return std::round(scale * 4.0) / 4.0;
}

}  // namespace tastora::x11
