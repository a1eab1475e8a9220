#include "overlay_window.hpp"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <string>

namespace tastora::shell {

// An X server shows transparent pixels as black unless a compositing manager blends the windows;
// such a manager announces itself by owning the selection _NET_WM_CM_S<screen>. Asked each time,
// because a compositor may be started or stopped while the program runs. Other platforms Qt may
// run on here (Wayland, offscreen) always compose.
bool transparencyIsDrawn() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom atom = XInternAtom(display, selection.c_str(), False);
  return XGetSelectionOwner(display, atom) != None;
}

}  // namespace tastora::shell
