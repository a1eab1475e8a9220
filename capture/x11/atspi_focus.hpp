#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "field_rules.hpp"
#include "screen_geometry.hpp"
#include "tastora/result.hpp"

typedef struct _AtspiAccessible AtspiAccessible;

namespace tastora::x11 {

// The focus watcher's view of the accessibility bus: which element has the focus, woken by the
// bus's focus events, by a wake-up written to wakeFd(), or by a timeout.
//
// Everything here runs on the thread that opened it: libatspi is not thread-safe, and its replies
// and events are dispatched on that thread's own GLib main context, which the waits iterate.
// libatspi cannot be set up a second time in a process after it was shut down, so the connection
// stays for the life of the process; each capture run's focus thread takes it over in turn and
// leaves no event listener behind.
class AtspiFocus {
 public:
  // Waits for an earlier capture run's focus thread to hand the connection back. The German error
  // text when the accessibility bus cannot be reached.
  static Result<std::unique_ptr<AtspiFocus>> open();
  AtspiFocus(const AtspiFocus&) = delete;
  AtspiFocus& operator=(const AtspiFocus&) = delete;
  ~AtspiFocus();

  // Writing any 8-byte value ends the current or next wait (an eventfd).
  [[nodiscard]] int wakeFd() const;

  enum class Woken { Signal, Timeout };
  // Dispatches bus events until a wake-up or the deadline; each focus event that changes the
  // focused element calls the focus handler on the way.
  Woken waitUntil(std::chrono::steady_clock::time_point deadline);

  // Called on this thread for every change of the focused element that the bus reports.
  void onFocusChange(std::function<void()> handler);

  // The element that last reported gaining the focus and has not reported losing it; borrowed.
  [[nodiscard]] AtspiAccessible* focused() const;
  // Looks up the focused element of the program with this process id and takes it as focused;
  // for a focus that was set before the listener ran. False when none is found.
  bool adoptFocusOf(std::uint32_t pid);

  struct Impl;

 private:
  explicit AtspiFocus(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Reads of one element. All of them are synchronous calls to the element's program; a program
// that does not answer makes them fail, never hang past the bus's own timeout.
FieldFacts readFieldFacts(AtspiAccessible* element);
std::optional<std::uint32_t> readProcessId(AtspiAccessible* element);
// The element's rectangle in the program's screen coordinates.
std::optional<ScreenRect> readExtents(AtspiAccessible* element);
// The rectangle of the character at the text caret, at least one pixel wide; nullopt for an
// element without text or caret.
std::optional<ScreenRect> readCaret(AtspiAccessible* element);
// The width of the element's window as its program reports it (for the toolkit scale).
std::optional<std::int32_t> readWindowWidth(AtspiAccessible* element);

ScreenRect scaled(const ScreenRect& rect, double scale);

}  // namespace tastora::x11
