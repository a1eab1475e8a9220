#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tastora/capture.hpp"
#include "tastora/capture/focus.hpp"
#include "tastora/capture_shared.hpp"

namespace tastora::capture {

// The hint window's size and spacing on a monitor, in physical pixels.
struct HintMetrics {
  std::int32_t width = 150;
  std::int32_t height = 30;
  std::int32_t gap = 4;
  std::int32_t offset = 28;  // from the caret's right edge
  std::int32_t margin = 2;   // tolerance of "caret inside the element"

  bool operator==(const HintMetrics&) const = default;
};

// The logical sizes scaled by the monitor's scale (DPI / 96), halves away from zero.
HintMetrics hintMetrics(double scale);

// Where the hint window goes: beside the caret when it fits, else below or above its line; with
// no usable caret, in the element's top right corner or just below it. Always inside the work
// area. Nullopt when neither a usable caret nor an element of positive size is known.
std::optional<Point> placeHintWindow(const std::optional<Rect>& caret,
                                     const std::optional<Rect>& element, const Rect& workArea,
                                     const HintMetrics& metrics);

// Work area used when the monitor cannot be read.
inline constexpr Rect kFallbackWorkArea{0, 0, 1920, 1080};

// Decides whether a newly focused element gets a hint and with which text. Lives as long as one
// focus watcher thread.
class HintRule {
 public:
  // Due only when the element changed, the focused element is allowed, consent is given, not
  // paused, hints are not off, and (per minute) this program had no hint in the last minute.
  // `nowMs` counts from the watcher's start.
  std::optional<std::string> decide(bool elementChanged, const FocusCheck& check,
                                    const CaptureShared& shared, std::int64_t nowMs);

 private:
  std::uint64_t shown_ = 0;
  std::map<std::string, std::int64_t> lastHint_;
};

enum class WakeWait : std::uint8_t { Timeout, Woken, Closed };

// What the placement passes need around them.
struct PlacementEnv {
  FocusSession& session;
  CaptureSink& sink;
  const CaptureShared& shared;
  std::function<std::int64_t()> nowMs;
  // Waits up to the given time for the focus watcher's wake signal.
  std::function<WakeWait(std::chrono::milliseconds)> waitWake;
};

inline constexpr std::int64_t kHintShownMs = 3200;
inline constexpr std::chrono::milliseconds kPassInterval{80};

// A hint on screen: since when, and where its window was put last.
struct HintPasses {
  std::int64_t shownAt = 0;
  std::optional<Point> placedAt;
  HintMetrics placedSize;
};

// Keeps the hint's window beside the caret until 3.2 s after it was shown; ends early on a wake
// signal (focus changed, click) or when consent goes or the capture pauses. Hides nothing; returns
// how the last wait ended, so the watcher knows whether a wake signal is waiting to be handled.
WakeWait runHintPasses(PlacementEnv& env, const FocusCheck& check, HintPasses& passes);
// Hides the hint's window if it was placed.
void endHint(PlacementEnv& env, const HintPasses& passes);

// Shows the hint text, runs its passes and hides it again.
WakeWait showHintWithPlacement(PlacementEnv& env, const std::string& text, const FocusCheck& check);

}  // namespace tastora::capture
