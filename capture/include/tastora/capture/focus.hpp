#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tastora/capture_shared.hpp"

namespace tastora::capture {

// Screen rectangles and points in physical pixels.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

enum class ElementKind : std::uint8_t { Edit, Document, Other };

// The value pattern's read-only property, as far as it could be read.
enum class ReadOnly : std::uint8_t { NoPattern, Writable, ReadOnly, ReadFailed };

// The element that has the keyboard focus, as the accessibility service presents it. Each read
// may fail (nullopt); the examination turns failures into "not allowed". Used on the focus
// watcher's thread only.
class FocusedElement {
 public:
  virtual ~FocusedElement() = default;
  virtual std::optional<ElementKind> kind() = 0;
  virtual std::optional<bool> isPassword() = 0;
  virtual std::optional<bool> isEnabled() = 0;
  virtual ReadOnly readOnly() = 0;
  virtual std::optional<std::uint32_t> processId() = 0;
  virtual std::optional<Rect> boundingRectangle() = 0;
  // The bounding rectangles of the text caret's range, as x, y, width, height groups; then those
  // of the range widened to one character. Nullopt when the element offers no caret or a call
  // fails.
  virtual std::optional<std::vector<double>> caretRangeRectangles() = 0;
  virtual std::optional<std::vector<double>> caretCharacterRectangles() = 0;
};

struct Monitor {
  std::optional<Rect> workArea;  // nullopt when the monitor could not be read
  std::optional<double> dpi;     // effective horizontal DPI; nullopt when unknown
};

// The focus watcher's view of the desktop: opened on its thread at start, used only there.
class FocusSession {
 public:
  virtual ~FocusSession() = default;
  // Null when no element has the focus or the query failed.
  virtual std::shared_ptr<FocusedElement> focusedElement() = 0;
  // Whether two references name the same element; a failed comparison counts as different.
  virtual bool sameElement(FocusedElement& a, FocusedElement& b) = 0;
  // The full path of a process's executable; "" when it cannot be read.
  virtual std::string processPath(std::uint32_t processId) = 0;
  // Other names the element's program goes by, which an exclusion entry may also name: where a
  // program runs in an interpreter or a runtime (Java, Python, Electron), its executable is that
  // of the interpreter. Empty where the system has no such names.
  virtual std::vector<std::string> programAliases(FocusedElement& /*element*/) { return {}; }
  virtual std::uint32_t ownProcessId() = 0;
  // The system caret of the foreground window's thread in screen pixels, as reported (before the
  // width fix); nullopt when there is none or a call failed.
  virtual std::optional<Rect> systemCaret() = 0;
  // The monitor nearest to a point.
  virtual Monitor monitorNear(Point point) = 0;
};

// One examination's result.
struct FocusCheck {
  std::shared_ptr<FocusedElement> element;
  ElementKind kind = ElementKind::Other;
  bool blocked = false;
  bool password = false;  // the element says it is a password field (or could not say)
  std::optional<std::string> programPath;  // "" when unreadable; nullopt when never asked
  std::string programName;
  std::optional<Rect> elementRect;
  bool allowed = false;
};

// Programs whose documents are typed text (a focused document counts only in these), and
// programs whose documents are web pages (never counted: a page is no plain input field).
const std::vector<std::string_view>& editorPrograms();
const std::vector<std::string_view>& browserPrograms();

// Asks the session about the focused element and classifies it against the exclusion list.
FocusCheck examineFocus(FocusSession& session, std::uint32_t ownProcessId,
                        const std::vector<std::string>& excluded);

// The password fields seen during one capture run. A "show password" toggle changes how a field
// presents its text, not what is typed into it, so a field once seen as a password field stays
// blocked while it keeps the focus and whenever it gets it back.
class SeenPasswordFields {
 public:
  // Remembers the checked element when it is a password field now; blocks it (allowed false) when
  // it is or was one.
  void apply(FocusSession& session, FocusCheck& check);

  // Enough for every password field of a long day; the oldest is forgotten beyond it.
  static constexpr std::size_t kLimit = 256;

 private:
  std::vector<std::shared_ptr<FocusedElement>> fields_;
};

// The classification rules on what the examination read; first matching rule wins.
bool classifyFocus(bool blocked, bool ownProcess, std::string_view programPath, ElementKind kind,
                   const std::vector<std::string>& excluded);

// The first rectangle of x, y, width, height groups, rounded half away from zero and clamped to
// 32 bits (NaN gives 0); nullopt for fewer than four values or a height not above 0.
std::optional<Rect> firstRectangle(std::span<const double> groups);

// The caret in screen pixels: the system caret, else the element's caret range, else the range
// widened to one character; its right edge is at least its left edge + 1.
std::optional<Rect> caretRect(FocusSession& session, FocusedElement* element);

}  // namespace tastora::capture
