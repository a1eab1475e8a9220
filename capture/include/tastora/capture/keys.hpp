#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tastora/capture.hpp"
#include "tastora/capture_shared.hpp"

namespace tastora::capture {

// A key is named by its position: the set-1 scan code's low byte, plus 256 when the event is
// marked extended. Every platform layer reduces its key events to this index.
inline constexpr std::size_t kKeyIndexCount = 512;
inline constexpr std::uint16_t kExtended = 256;

enum class KeyKind : std::uint8_t { Break, Key, Backspace, Modifier, CapsLock, Ignored };

enum class Modifier : std::uint8_t {
  None,
  ShiftLeft,
  ShiftRight,
  ControlLeft,
  ControlRight,
  AltLeft,
  AltRight,
  MetaLeft,
  MetaRight,
};

struct KeyEntry {
  KeyKind kind = KeyKind::Break;
  Modifier modifier = Modifier::None;
  // The key position's name. Only a Key's name is ever reported; the others help tests and the
  // simulated platform name the keys they press.
  std::string_view code;
};

const KeyEntry& keyEntry(std::uint16_t index);
// The index of a named position (also the break keys: "Enter", "ArrowLeft", "F1" …).
std::optional<std::uint16_t> keyIndexByName(std::string_view name);

// What a platform layer hands over for one keyboard event.
enum class KeyDirection : std::uint8_t { None, Down, Up };

// The modifiers in force for one key event as the keyboard map has them, not as the physical keys
// say: a Caps Lock key remapped to Control is Control here, an Escape key that locks the case sets
// capsLock, and level3 is whichever key the layout uses for its third level.
struct KeyboardModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool level3 = false;
  bool meta = false;
  bool capsLock = false;
  // The shift level the map gives the key in this state, counted from 1 (1 plain, 2 Shift, 3 the
  // third level …), with Shift, Caps Lock and every level key already applied; 0 where the platform
  // cannot tell.
  std::uint8_t level = 0;
};

struct RawKeyEvent {
  std::uint32_t scanCode = 0;  // as delivered; bits above the low byte mark system additions
  std::uint32_t flags = 0;     // kFlagExtended, kFlagInjected
  std::uint32_t time = 0;      // the event's own input-clock stamp in ms
};

inline constexpr std::uint32_t kFlagExtended = 0x01;
inline constexpr std::uint32_t kFlagInjected = 0x10;
// Set in the scan code of the Control event that the system adds in front of an AltGr press.
inline constexpr std::uint32_t kAltGrCompanion = 0x200;

// The keyboard hook's own record of pressed keys, modifiers and the Caps Lock toggle; it never
// asks the system for key state while running.
struct KeyState {
  std::bitset<kKeyIndexCount> pressed;
  bool shiftLeft = false;
  bool shiftRight = false;
  bool controlLeft = false;
  bool controlRight = false;
  bool altLeft = false;
  bool altRight = false;
  bool metaLeft = false;
  bool metaRight = false;
  bool capsLock = false;
};

// One message from a key event, and whether it goes out only through the capture gate (consent,
// not paused, focused element allowed).
struct KeyMessage {
  CaptureMessage message;
  bool gated = true;
};

// At most two messages (the pause hotkey's break and pausedChanged); a fixed array, so that a key
// event never allocates.
struct KeyOutcome {
  std::array<KeyMessage, 2> messages{};
  std::uint8_t count = 0;
  // Tab, Shift+Tab or Enter: the focus may be in another element from now on.
  bool movesFocus = false;
};

// Turns one keyboard event into the messages to send. Updates `keys`, and on the pause hotkey
// toggles `shared.paused`; reads no other flag (the caller applies the gate). `modifiers` are given
// by a platform whose keyboard map reports its state with each event; without them the hook
// follows the physical modifier keys and the Caps Lock toggle itself.
KeyOutcome translateKey(KeyState& keys, CaptureShared& shared, KeyDirection direction,
                        const RawKeyEvent& event,
                        const std::optional<KeyboardModifiers>& modifiers = std::nullopt) noexcept;

// Consent given, not paused, focused element allowed, and the keyboard not held by another program
// or a screen lock.
bool captureGateOpen(const CaptureShared& shared) noexcept;

}  // namespace tastora::capture
