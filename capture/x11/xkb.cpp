#include "xkb.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace tastora::x11 {

bool capsLockOn(Display* display) {
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
  return (state.locked_mods & LockMask) != 0;
}

RepeatControls readRepeatControls(Display* display) {
  RepeatControls controls;
  controls.perKey.fill(0xFF);
  XkbDescPtr keyboard = XkbAllocKeyboard();
  if (!keyboard) return controls;
  const unsigned int which = XkbRepeatKeysMask | XkbPerKeyRepeatMask | XkbControlsEnabledMask;
  if (XkbGetControls(display, which, keyboard) == Success && keyboard->ctrls) {
    const XkbControlsRec& ctrls = *keyboard->ctrls;
    controls.enabled = (ctrls.enabled_ctrls & XkbRepeatKeysMask) != 0;
    controls.delayMs = ctrls.repeat_delay;
    controls.intervalMs = ctrls.repeat_interval;
    std::copy(std::begin(ctrls.per_key_repeat), std::end(ctrls.per_key_repeat),
              controls.perKey.begin());
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return controls;
}

}  // namespace tastora::x11
