#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The library's own names, declared here so that its headers stay out of this one.
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier)

namespace tastora::x11 {

// The program that holds the keyboard focus as the X server sees it. The accessibility bus says
// which element a program has focused, but a program without accessibility support never reports
// a focus at all; comparing with the X focus owner catches the focus moving to such a program.
class FocusOwner {
 public:
  explicit FocusOwner(Display* display) : display_(display) {}

  struct Owner {
    unsigned long window = 0;  // the focused X window
    std::uint32_t pid = 0;
  };

  // The focused window and the process id of the client that created it, read from the server
  // itself (X-Resource), so no window manager has to publish it. nullopt when nothing has the
  // focus or its client's process is unknown (a client on another machine).
  std::optional<Owner> read();

  // The class hint (WM_CLASS: instance and class name) of the window or of the nearest ancestor
  // that has one; the focus is often on a child of the program's top-level window. Empty when
  // none has one.
  std::vector<std::string> windowClass(unsigned long window);

  // Size of the focused window on the screen, in physical pixels; nullopt when it is gone.
  std::optional<std::int32_t> windowWidth(unsigned long window);

 private:
  Display* display_;
  // The last window looked up: the focus usually stays in one window for many examinations, and
  // its owner cannot change while the window exists.
  unsigned long cachedWindow_ = 0;
  std::uint32_t cachedPid_ = 0;
};

// The factor by which a program's own coordinates must be multiplied to give screen pixels: a
// toolkit that scales (GDK_SCALE, QT_SCALE_FACTOR) reports positions in its logical pixels, while
// the X window has physical ones. Close to 1, or unknown, gives exactly 1.
double toolkitScale(std::int32_t physicalWidth, std::int32_t logicalWidth);

}  // namespace tastora::x11
