#include "tastora/capture/hint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tastora/program_match.hpp"

namespace tastora::capture {

namespace {

std::int32_t scaled(double logical, double scale) {
  return static_cast<std::int32_t>(std::round(logical * scale));
}

// Limits like "take the lower limit, then the upper one", which keeps a window larger than the
// area at the area's top left.
std::int64_t limit(std::int64_t value, std::int64_t low, std::int64_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

std::int32_t toInt32(std::int64_t value) {
  return static_cast<std::int32_t>(limit(value, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max()));
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

HintMetrics hintMetrics(double scale) {
  return HintMetrics{scaled(150, scale), scaled(30, scale), scaled(4, scale), scaled(28, scale),
                     scaled(2, scale)};
}

namespace {

// 64-bit throughout: rectangles near the 32-bit limits must not wrap when sizes are added.
using I = std::int64_t;

struct Placed {
  I x, y;
};

// Beside the caret where the hint fits on its line, otherwise below it (or above it where below
// does not fit); a caret inside a multi-line field keeps the hint inside that field.
Placed besideCaret(const Rect& caret, const std::optional<Rect>& element, const Rect& workArea,
                   const HintMetrics& m) {
  const I wl = workArea.left, wt = workArea.top, wr = workArea.right, wb = workArea.bottom;
  const I w = m.width, h = m.height, g = m.gap, k = m.offset, mg = m.margin;
  const I cl = caret.left, ct = caret.top, cr = caret.right, cb = caret.bottom;
  const bool elementKnown = element.has_value();
  I el = 0, et = 0, er = 0, eb = 0;
  if (elementKnown) {
    el = element->left, et = element->top, er = element->right, eb = element->bottom;
  }
  const bool inside =
      elementKnown && el - mg <= cl && cr <= er + mg && et - mg <= ct && cb <= eb + mg;
  const bool singleLine =
      elementKnown && static_cast<double>(eb - et) < 2.4 * static_cast<double>(cb - ct);

  const I left = (inside ? el : wl) + g;
  const I right = (inside ? er : wr) - g;

  const I xr = cr + k;
  const I yc = ct + (cb - ct - h) / 2;
  if (xr + w <= right && yc >= wt && yc + h <= wb) return Placed{xr, yc};

  const bool bounded = inside && !singleLine;
  const I yb = (singleLine ? std::max(eb, cb) : cb) + g;
  const I bottomBound = bounded ? std::min(eb, wb) : wb;
  const I topBound = bounded ? std::max(et, wt) : wt;
  const I ya = ct - g - h;
  // Above only where below does not fit and above does; otherwise below, cut by the work area.
  const I y = (yb + h > bottomBound && ya >= topBound) ? ya : yb;
  return Placed{limit(cl, left, std::max(left, right - w)), y};
}

}  // namespace

std::optional<Point> placeHintWindow(const std::optional<Rect>& caretIn,
                                     const std::optional<Rect>& elementIn, const Rect& workArea,
                                     const HintMetrics& m) {
  const I wl = workArea.left, wt = workArea.top, wr = workArea.right, wb = workArea.bottom;
  const I w = m.width, h = m.height, g = m.gap;

  const bool elementKnown =
      elementIn && elementIn->right > elementIn->left && elementIn->bottom > elementIn->top;
  const bool caretUsable =
      caretIn && I{caretIn->bottom} - caretIn->top >= 1 && caretIn->right >= caretIn->left;

  I x = 0;
  I y = 0;
  if (caretUsable) {
    const Placed placed =
        besideCaret(*caretIn, elementKnown ? elementIn : std::nullopt, workArea, m);
    x = placed.x;
    y = placed.y;
  } else if (elementKnown) {
    const I el = elementIn->top, eb = elementIn->bottom;
    x = I{elementIn->right} - g - w;
    y = (eb - el >= h + 2 * g ? el : eb) + g;
  } else {
    return std::nullopt;
  }
  x = limit(x, wl, std::max(wl, wr - w));
  y = limit(y, wt, std::max(wt, wb - h));
  return Point{toInt32(x), toInt32(y)};
}

std::optional<std::string> HintRule::decide(bool elementChanged, const FocusCheck& check,
                                            const CaptureShared& shared, std::int64_t nowMs) {
  if (!elementChanged) return std::nullopt;
  const bool pathKnown = check.programPath && !check.programPath->empty();
  if (!check.allowed || !shared.consent.load() || !check.element || !pathKnown ||
      shared.paused.load()) {
    return std::nullopt;
  }
  const HintMode mode = shared.hintMode();
  if (mode == HintMode::Off) return std::nullopt;

  const std::string key = programName(*check.programPath);
  if (mode == HintMode::PerMinute) {
    const auto last = lastHint_.find(key);
    if (last != lastHint_.end() && nowMs - last->second <= 59'999) return std::nullopt;
  }
  // Stored in both modes, so that switching to once a minute respects hints already shown.
  lastHint_[key] = nowMs;

  ++shown_;
  const auto tip = shared.tip();
  const std::string text = tip ? trimmed(*tip) : std::string();
  // Every other hint names the program, so the first of a run introduces where the tip is from.
  if (text.empty() || shown_ % 2 == 1) return std::string("Tastora");
  return text;
}

WakeWait runHintPasses(PlacementEnv& env, const FocusCheck& check, HintPasses& passes) {
  WakeWait ended = WakeWait::Timeout;
  while (true) {
    const auto caret = caretRect(env.session, check.element.get());
    if (!caret && !check.elementRect) break;

    const Rect& anchor = caret ? *caret : *check.elementRect;
    const Monitor monitor = env.session.monitorNear(Point{anchor.left, anchor.top});
    const Rect workArea = monitor.workArea.value_or(kFallbackWorkArea);
    const HintMetrics metrics = hintMetrics(monitor.dpi ? *monitor.dpi / 96.0 : 1.0);

    if (const auto at = placeHintWindow(caret, check.elementRect, workArea, metrics)) {
      // A caret that jitters by a pixel should not make the window flicker.
      const auto& placedAt = passes.placedAt;
      const bool same =
          placedAt && std::abs(placedAt->x - at->x) <= 1 && std::abs(placedAt->y - at->y) <= 1 &&
          passes.placedSize.width == metrics.width && passes.placedSize.height == metrics.height;
      if (!same) {
        env.sink.placeHint(at->x, at->y, metrics.width, metrics.height);
        passes.placedAt = at;
        passes.placedSize = metrics;
      }
    }

    if (env.nowMs() - passes.shownAt >= kHintShownMs || !env.shared.consent.load() ||
        env.shared.paused.load()) {
      break;
    }
    ended = env.waitWake(kPassInterval);
    if (ended != WakeWait::Timeout) break;
  }
  return ended;
}

void endHint(PlacementEnv& env, const HintPasses& passes) {
  if (passes.placedAt) env.sink.hideHint();
}

WakeWait showHintWithPlacement(PlacementEnv& env, const std::string& text,
                               const FocusCheck& check) {
  env.sink.showHint(text);
  HintPasses passes{env.nowMs(), std::nullopt, {}};
  const WakeWait ended = runHintPasses(env, check, passes);
  endHint(env, passes);
  return ended;
}

}  // namespace tastora::capture
