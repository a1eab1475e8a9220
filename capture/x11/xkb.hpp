#pragma once

#include "key_repeat.hpp"

// The library's own names, declared here so that its headers stay out of this one.
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier)

namespace tastora::x11 {

// Whether Caps Lock is on at this moment (the core keyboard's locked Lock modifier). Read once at
// the capture start; from then on the capture follows the Caps Lock key itself, because reading the
// server's state per event lags behind a fast burst of keys.
bool capsLockOn(Display* display);

// The auto-repeat controls of the core keyboard; the defaults of RepeatControls when the server
// does not answer.
RepeatControls readRepeatControls(Display* display);

}  // namespace tastora::x11
