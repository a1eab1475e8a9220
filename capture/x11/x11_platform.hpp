#pragma once

#include <memory>

#include "tastora/capture.hpp"
#include "tastora/capture/platform.hpp"

namespace tastora::x11 {

// The capture module's platform on an X11 desktop.
//
// The hook thread reads raw XInput2 events on a connection of its own: every key press and
// release and every left, middle or right button press of all programs, without taking them from
// anyone, and the window manager's change of the active window (the foreground event). Its
// message loop is the wait on that connection beside a stop descriptor that postQuit writes.
//
// The focus watcher asks the accessibility bus (AT-SPI) which element has the focus, cross-checked
// with the X server's focus owner, and the X server for monitors and work area. The bus's own focus
// events arrive on the accessibility thread and act like Windows' focus events: they interrupt the
// typing sequence and wake the watcher.
std::shared_ptr<capture::CapturePlatform> makeX11Platform();

// The launcher over that platform. It refuses a start with the reason where the session cannot be
// observed (no X11 session, no XInput 2, no accessibility bus), reads the Caps Lock state from the
// X server, and turns the accessibility switch on for the capture run when it was off.
std::shared_ptr<CaptureLauncher> makeX11CaptureLauncher();

}  // namespace tastora::x11
