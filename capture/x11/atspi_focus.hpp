#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "field_rules.hpp"
#include "screen_geometry.hpp"
#include "tastora/result.hpp"

// The library's own names, declared here so that its headers stay out of this one.
typedef struct _AtspiAccessible AtspiAccessible;  // NOLINT(bugprone-reserved-identifier)

namespace tastora::x11 {

// The capture's view of the accessibility bus: which element has the focus, kept up to date by
// the bus's focus events.
//
// libatspi is not thread-safe and delivers its replies and events through a GLib main context that
// someone must keep iterating, while the focus watcher sleeps on its wake channel between
// examinations. So the bus is served by a thread of its own, "alltag-atspi", which runs that
// context; the focus watcher hands it work through run() and waits for the answer. A focus event
// thus reaches the capture at once, not at the watcher's next look.
//
// libatspi cannot be set up a second time in a process after it was shut down, so the connection
// stays for the life of the process; each capture run's thread takes it over in turn and leaves no
// event listener behind.
class AtspiFocus {
 public:
  // What work running on the accessibility thread sees.
  class State {
   public:
    // The element that last reported gaining the focus and has not reported losing it; borrowed.
    [[nodiscard]] virtual AtspiAccessible* focused() const = 0;
    // Looks up the focused element of the program with this process id and takes it as focused;
    // for a focus that was set before the listener ran. False when none is found.
    virtual bool adoptFocusOf(std::uint32_t pid) = 0;

   protected:
    ~State() = default;
  };

  // Starts the accessibility thread; `onFocusChange` runs there for every change of the focused
  // element. Waits for an earlier capture run's thread to hand the connection back. The German
  // error text when the accessibility bus cannot be used.
  static Result<std::unique_ptr<AtspiFocus>> open(std::function<void()> onFocusChange);
  AtspiFocus(const AtspiFocus&) = delete;
  AtspiFocus& operator=(const AtspiFocus&) = delete;
  // Removes the listener and ends the thread.
  ~AtspiFocus();

  // Runs `work` on the accessibility thread and returns what it returns.
  template <class Work>
  auto run(Work&& work) -> decltype(work(std::declval<State&>())) {
    using Value = decltype(work(std::declval<State&>()));
    if constexpr (std::is_void_v<Value>) {
      runOnThread([&](State& state) { work(state); });
    } else {
      std::optional<Value> value;
      runOnThread([&](State& state) { value.emplace(work(state)); });
      return std::move(*value);
    }
  }

  struct Impl;

 private:
  explicit AtspiFocus(std::unique_ptr<Impl> impl);
  void runOnThread(const std::function<void(State&)>& work);
  std::unique_ptr<Impl> impl_;
};

// Reads of one element. All of them are synchronous calls to the element's program; a program
// that does not answer makes them fail, never hang past the bus's own timeout.
FieldFacts readFieldFacts(AtspiAccessible* element);
std::optional<std::uint32_t> readProcessId(AtspiAccessible* element);
// The name the element's application gives itself on the bus; nullopt when it gives none.
std::optional<std::string> readApplicationName(AtspiAccessible* element);

// The toolkit the element's program names for itself ("GTK", "4.8.3"); empty texts where it names
// none. Asked of the program once, then kept by the library.
struct Toolkit {
  std::string name;
  std::string version;
};
Toolkit readToolkit(AtspiAccessible* element);
// Where the program measures from: the screen (X11), or its own window (what a Wayland program
// knows, since the compositor alone knows where its window is).
enum class Coordinates : std::uint8_t { Screen, Window };
// The element's rectangle in the program's screen coordinates.
std::optional<ScreenRect> readExtents(AtspiAccessible* element,
                                      Coordinates from = Coordinates::Screen);
// The rectangle of the character at the text caret, at least one pixel wide; nullopt for an
// element without text or caret.
std::optional<ScreenRect> readCaret(AtspiAccessible* element,
                                    Coordinates from = Coordinates::Screen);
// The width of the element's window as its program reports it (for the toolkit scale).
std::optional<std::int32_t> readWindowWidth(AtspiAccessible* element);

ScreenRect scaled(const ScreenRect& rect, double scale);

}  // namespace tastora::x11
