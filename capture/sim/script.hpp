#pragma once

// A line protocol that drives the simulated desktop from outside the program: a test build of
// the program started with TASTORA_CAPTURE=simulated reads lines from the file or FIFO named by
// TASTORA_CAPTURE_SCRIPT (a regular file is followed like `tail -f`; a FIFO is reopened for the
// next writer). Each line ends with a line break; `#` starts a comment. Times t are the events'
// input-clock stamps in ms; keys are named by position ("KeyA", "Digit1", "Space", "Backspace",
// "Enter", "Tab", "Escape", "ShiftLeft", "ControlLeft", "AltLeft", "AltRight", "MetaLeft",
// "CapsLock", "ArrowLeft", "F1" …).
//
//   key <name> [shift] [altgr] [ctrl] [alt] [meta] [injected] <t>
//       press and release; the named modifiers are held around it, all at time t
//   down <name> [injected] <t>          up <name> [injected] <t>
//   click [left|right|middle] <t>       a button press and release
//   focus <edit|document|other> <program> [password] [disabled] [readonly]
//         [rect <left> <top> <right> <bottom>] [caret <x> <y> <width> <height>] [t <t>]
//       moves the focus to a new element and sends the focus event; <program> is a file name
//       ("notepad.exe"), a full path, "self" (a field of the trainer itself) or "unreadable" (a
//       process whose path cannot be read); caret sets the system caret (none without it)
//   focus none [t <t>]                  no element has the focus
//   foreground <t>                      a foreground-window change
//   caret <x> <y> <width> <height>      caret none
//   monitor <left> <top> <right> <bottom> [work <left> <top> <right> <bottom>] [dpi <n>]
//       the one monitor from now on (its work area is the whole monitor unless given)
//   clock <ms>                          moves the focus watcher's clock forward
//   settle                              waits until the hook threads handled all events so far
//
// Example: `focus edit notepad.exe caret 100 200 2 18`, then `key KeyA shift 100`.
//
// As on a real desktop, key, click and window events reach the capture only while it runs (after
// consent, not while it is stopped); a focus line always sets the focused element, which the
// capture examines when it starts. Unreadable lines are reported on standard error as
// "Simulation: unlesbare Zeile: …".

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/simulated_platform.hpp"
#include "tastora/result.hpp"

namespace tastora::capture::sim {

class ScriptRunner {
 public:
  explicit ScriptRunner(std::shared_ptr<SimulatedPlatform> platform)
      : platform_(std::move(platform)) {}
  // Carries out one line; the reason when it cannot be read.
  MaybeError run(std::string_view line);

 private:
  using Words = std::vector<std::string_view>;

  // One per command of the protocol above, given the line's words; false when they cannot be read.
  bool key(const Words& w);  // key, down and up
  bool click(const Words& w);
  bool foreground(const Words& w);
  bool focus(const Words& w);
  // One word (with its numbers) after the element of a focus line.
  bool focusOption(const Words& w, std::size_t& i, std::optional<SimElement>& element,
                   std::optional<Rect>& caret, std::uint32_t& t);
  bool caret(const Words& w);
  bool monitor(const Words& w);
  bool clock(const Words& w);
  bool settle(const Words& w);

  // The time that ends a key, click or foreground line, kept as the default for later lines.
  std::optional<std::uint32_t> trailingTime(const Words& w);

  std::shared_ptr<SimulatedPlatform> platform_;
  std::uint32_t lastTime_ = 0;
};

// Reads the file or FIFO on a thread of its own for the rest of the process; unreadable lines
// are reported on standard error and skipped.
void startScriptReader(std::shared_ptr<SimulatedPlatform> platform,
                       const std::filesystem::path& path);

}  // namespace tastora::capture::sim
