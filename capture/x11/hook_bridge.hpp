#pragma once

#include <array>
#include <cstdint>

#include "key_repeat.hpp"
#include "raw_input.hpp"
#include "tastora/capture/keys.hpp"

namespace tastora::x11 {

// Turns raw X events into the calls of the capture core's hook procedures, on the hook thread:
// keys by their set-1 position, injected keys marked as such unless a test build accepts them,
// the left, middle and right buttons as clicks, the active-window change as a foreground event, and
// the server's repeats of a held Backspace as the repeated key presses they are on Windows.
class HookBridge final : public RawEventHandler {
 public:
  HookBridge(const RepeatControls& controls, bool acceptInjected)
      : repeats_(controls), acceptInjected_(acceptInjected) {}

  void onRawEvent(const RawEvent& event) override;

 private:
  [[nodiscard]] capture::RawKeyEvent keyEvent(std::uint32_t keycode, std::uint32_t t,
                                              bool injected) const;

  RepeatClock repeats_;
  bool acceptInjected_;
  std::array<bool, 256> injectedDown_{};
};

}  // namespace tastora::x11
