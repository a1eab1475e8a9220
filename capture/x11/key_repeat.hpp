#pragma once

#include <array>
#include <cstdint>

namespace tastora::x11 {

// The keyboard's auto-repeat settings as the X server applies them (its XKB controls).
struct RepeatControls {
  bool enabled = true;                    // the RepeatKeys control
  std::uint32_t delayMs = 660;            // from the press to the first repeat
  std::uint32_t intervalMs = 40;          // between repeats
  std::array<std::uint8_t, 32> perKey{};  // bit k set: keycode k repeats

  [[nodiscard]] bool repeats(std::uint32_t keycode) const {
    return enabled && keycode < 256 && intervalMs > 0 &&
           (perKey[keycode / 8] >> (keycode % 8) & 1U) != 0;
  }
};

// Raw XInput2 events carry no auto-repeat, but the focused program receives the server's repeats:
// a held Backspace deletes one character per repeat. This works out when those repeats happened,
// from the same rules the server follows: the most recently pressed repeating key repeats, after
// the delay and then every interval, until it is released or another repeating key is pressed.
//
// Times are the server's 32-bit millisecond clock and may wrap.
class RepeatClock {
 public:
  // More repeats than this between two raw events are not worked out one by one: that is a key
  // held down for minutes (something lying on the keyboard), not typing.
  static constexpr std::uint32_t kMaxRepeats = 4096;

  explicit RepeatClock(const RepeatControls& controls) : controls_(controls) {}

  // Calls emit(keycode, t) for each repeat of the held key strictly before `now`, in order, and
  // remembers them as delivered. Call it before handling every raw event at time `now`.
  template <class Emit>
  void catchUp(std::uint32_t now, Emit&& emit) {
    if (key_ == 0) return;
    for (std::uint32_t n = 0; n < kMaxRepeats; ++n) {
      const std::uint32_t due = next_;
      // Unsigned difference: correct across the wrap of the clock; a `now` before `due` (an
      // event stamped earlier than the repeat) gives a large value and ends the loop.
      const std::uint32_t ahead = now - due;
      if (ahead == 0 || ahead > 0x7FFFFFFFU) return;
      emit(key_, due);
      next_ = due + controls_.intervalMs;
    }
    // Beyond the cap the remaining repeats are skipped, not delivered late.
    next_ = now + controls_.intervalMs;
  }

  void press(std::uint32_t keycode, std::uint32_t t) {
    if (!controls_.repeats(keycode)) return;  // a non-repeating key leaves the held one repeating
    key_ = keycode;
    next_ = t + controls_.delayMs;
  }

  void release(std::uint32_t keycode) {
    if (keycode == key_) key_ = 0;
  }

  // The keycode that repeats at the moment, 0 for none.
  [[nodiscard]] std::uint32_t repeatingKey() const { return key_; }

  void setControls(const RepeatControls& controls) { controls_ = controls; }

 private:
  RepeatControls controls_;
  std::uint32_t key_ = 0;
  std::uint32_t next_ = 0;
};

}  // namespace tastora::x11
