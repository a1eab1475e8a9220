#pragma once

#include <cstdint>

namespace tastora::x11 {

// Where an X key event lands in the capture's key table: the 512-entry index that a PC set-1
// scan code has (low byte, + 256 for the extended keys).
//
// X keycodes are the kernel's evdev key codes + 8, and evdev codes 1 to 88 are the set-1 scan codes
// themselves, so those keys need no table. The extended keys that matter (navigation block,
// right-hand modifiers, keypad Enter and divide, menu) have evdev codes of their own and are mapped
// one by one. Every other keycode gets kBreakIndex: a key the capture does not name interrupts
// typing, as an unnamed scan code does.
inline constexpr std::uint16_t kBreakIndex = 0;

std::uint16_t scanIndexForKeycode(std::uint32_t keycode);

// The X keycode of a set-1 scan-code index, or 0 when no key has it (the inverse of the above,
// for tests and for finding the Backspace key).
std::uint32_t keycodeForScanIndex(std::uint16_t index);

}  // namespace tastora::x11
