#include "x11_platform.hpp"

#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <unistd.h>

#include <ctime>

#include "atspi_focus.hpp"
#include "focus_owner.hpp"
#include "program_path.hpp"
#include "screen_geometry.hpp"
#include "tastora/capture/hooks.hpp"
#include "x_errors.hpp"

namespace tastora::x11 {

namespace {

using capture::ElementKind;

// The input clock of the X server's events (CLOCK_MONOTONIC in ms, wrapping at 2^32), for events
// that carry no time of their own: the accessibility bus's focus events.
std::uint32_t inputClockNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000U);
}

// One examination's reading of the focused element, taken in one visit to the accessibility
// thread; the caret is read later, per placement pass.
class X11Element final : public capture::FocusedElement {
 public:
  X11Element(std::shared_ptr<AtspiFocus> bus, AtspiAccessible* element, FieldFacts facts,
             std::uint32_t pid, unsigned long window, std::optional<ScreenRect> extents,
             double scale)
      : bus_(std::move(bus)),
        element_(element),
        facts_(facts),
        pid_(pid),
        window_(window),
        extents_(extents),
        scale_(scale) {}
  ~X11Element() override {
    // Released where libatspi lives.
    bus_->run([element = element_](AtspiFocus::State&) { g_object_unref(element); });
  }

  [[nodiscard]] AtspiAccessible* accessible() const { return element_; }
  [[nodiscard]] unsigned long window() const { return window_; }

  std::optional<ElementKind> kind() override {
    if (!facts_.read) return std::nullopt;
    switch (judgeField(facts_).kind) {
      case FieldKind::Edit:
        return ElementKind::Edit;
      case FieldKind::Document:
        return ElementKind::Document;
      case FieldKind::Other:
        break;
    }
    return ElementKind::Other;
  }
  std::optional<bool> isPassword() override {
    if (!facts_.read) return std::nullopt;
    return facts_.role == ATSPI_ROLE_PASSWORD_TEXT;
  }
  std::optional<bool> isEnabled() override {
    if (!facts_.read) return std::nullopt;
    return facts_.enabled && facts_.sensitive;
  }
  capture::ReadOnly readOnly() override {
    if (!facts_.read) return capture::ReadOnly::ReadFailed;
    // A field that does not take input at all counts as read-only here.
    return facts_.readOnly || !facts_.editable ? capture::ReadOnly::ReadOnly
                                               : capture::ReadOnly::Writable;
  }
  std::optional<std::uint32_t> processId() override { return pid_; }
  std::optional<capture::Rect> boundingRectangle() override {
    if (!extents_) return std::nullopt;
    const auto r = scaled(*extents_, scale_);
    return capture::Rect{r.left, r.top, r.right, r.bottom};
  }
  std::optional<std::vector<double>> caretRangeRectangles() override {
    const auto caret =
        bus_->run([element = element_](AtspiFocus::State&) { return readCaret(element); });
    if (!caret) return std::nullopt;
    const auto r = scaled(*caret, scale_);
    return std::vector<double>{static_cast<double>(r.left), static_cast<double>(r.top),
                               static_cast<double>(r.right - r.left),
                               static_cast<double>(r.bottom - r.top)};
  }
  // The caret read above already falls back to the character before it.
  std::optional<std::vector<double>> caretCharacterRectangles() override { return std::nullopt; }

 private:
  std::shared_ptr<AtspiFocus> bus_;
  AtspiAccessible* element_;  // one reference of our own
  FieldFacts facts_;
  std::uint32_t pid_;
  unsigned long window_;  // the X window that has the focus
  std::optional<ScreenRect> extents_;
  double scale_;
};

class X11FocusSession final : public capture::FocusSession {
 public:
  X11FocusSession(std::shared_ptr<AtspiFocus> bus, Display* display)
      : bus_(std::move(bus)), display_(display), owner_(display) {}
  ~X11FocusSession() override {
    releaseConnection(display_);
    XCloseDisplay(display_);
  }

  std::shared_ptr<capture::FocusedElement> focusedElement() override {
    // The X server knows which program has the keys, also one without accessibility support.
    const auto held = owner_.read();
    // The trainer's own windows are never observed; asking its own accessibility over the bus
    // would only make the program wait for itself.
    if (!held || held->pid == ownProcessId()) return nullptr;
    struct Reading {
      AtspiAccessible* element = nullptr;
      FieldFacts facts;
      std::optional<ScreenRect> extents;
      std::optional<std::int32_t> logicalWindowWidth;
    };
    const bool newWindow = held->window != scaleWindow_;
    const auto reading = bus_->run([&](AtspiFocus::State& state) -> std::optional<Reading> {
      const auto owned = [&] {
        return state.focused() != nullptr && readProcessId(state.focused()) == held->pid;
      };
      // A focus set before the listener ran (or in a window the events missed) is looked up once
      // per window.
      if (!owned() && held->window != adoptedWindow_) {
        adoptedWindow_ = held->window;
        state.adoptFocusOf(held->pid);
      }
      // The reported element belongs to another program: the focus moved to a program that
      // reports none, and nothing about it is known.
      if (!owned()) return std::nullopt;
      Reading out;
      out.element = g_object_ref(state.focused());
      out.facts = readFieldFacts(out.element);
      // The focus has moved on and the events that say where are not here yet (or were lost): the
      // element that has it now, which may be a password field, is looked up instead. Without
      // one, nothing is known and nothing counts.
      if (out.facts.read && !out.facts.focused) {
        g_object_unref(out.element);
        if (!state.adoptFocusOf(held->pid) || !owned()) return std::nullopt;
        out.element = g_object_ref(state.focused());
        out.facts = readFieldFacts(out.element);
        if (out.facts.read && !out.facts.focused) {
          g_object_unref(out.element);
          return std::nullopt;
        }
      }
      out.extents = readExtents(out.element);
      if (newWindow) out.logicalWindowWidth = readWindowWidth(out.element);
      return out;
    });
    if (!reading) return nullptr;
    if (newWindow) {
      scaleWindow_ = held->window;
      const auto physical = owner_.windowWidth(held->window);
      scale_ = toolkitScale(physical.value_or(0), reading->logicalWindowWidth.value_or(0));
    }
    return std::make_shared<X11Element>(bus_, reading->element, reading->facts, held->pid,
                                        held->window, reading->extents, scale_);
  }

  bool sameElement(capture::FocusedElement& a, capture::FocusedElement& b) override {
    // libatspi keeps one object per element, so identity is equality.
    return static_cast<X11Element&>(a).accessible() == static_cast<X11Element&>(b).accessible();
  }

  std::string processPath(std::uint32_t processId) override {
    return programPathOfProcess(processId);
  }
  // The window's class (instance and class name) and the application's name on the bus: what an
  // interpreter-run program is known by when its executable is the interpreter's.
  std::vector<std::string> programAliases(capture::FocusedElement& element) override {
    auto& ours = static_cast<X11Element&>(element);
    if (ours.window() != classWindow_) {
      classWindow_ = ours.window();
      windowClass_ = owner_.windowClass(ours.window());
    }
    std::vector<std::string> names = windowClass_;
    if (auto name = bus_->run(
            [&ours](AtspiFocus::State&) { return readApplicationName(ours.accessible()); })) {
      names.push_back(std::move(*name));
    }
    return names;
  }

  std::uint32_t ownProcessId() override { return static_cast<std::uint32_t>(getpid()); }
  // X11 has no system caret; the element's caret is the only one.
  std::optional<capture::Rect> systemCaret() override { return std::nullopt; }

  capture::Monitor monitorNear(capture::Point point) override {
    const auto at = screenAt(display_, point.x, point.y);
    return capture::Monitor{
        capture::Rect{at.workArea.left, at.workArea.top, at.workArea.right, at.workArea.bottom},
        at.scale * 96.0};
  }

 private:
  std::shared_ptr<AtspiFocus> bus_;
  Display* display_;
  FocusOwner owner_;
  unsigned long adoptedWindow_ = 0;  // written on the accessibility thread inside run()
  unsigned long scaleWindow_ = 0;
  double scale_ = 1.0;
  // A window keeps its class for its life; asked again only when the focus is in another.
  unsigned long classWindow_ = 0;
  std::vector<std::string> windowClass_;
};

}  // namespace

std::unique_ptr<capture::FocusSession> openAccessibilitySession() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  guardConnection(display);
  // A focus event is a focus change as on Windows: it ends the typing sequence at once and wakes
  // the watcher. It runs on the accessibility thread; the hook slot is made for any thread.
  auto bus = AtspiFocus::open([] { capture::onWindowEvent(inputClockNow()); });
  if (!bus) {
    releaseConnection(display);
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<X11FocusSession>(std::shared_ptr<AtspiFocus>(std::move(bus).value()),
                                           display);
}

}  // namespace tastora::x11
