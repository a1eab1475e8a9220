#include <algorithm>
#include <optional>

#include "hint_bubble.hpp"

namespace tastora::imf {

namespace {

using std::chrono::milliseconds;

// The hint page's timing: its pill fades in over .25 s, and from 2700 ms after the latest hint
// out over .4 s.
constexpr milliseconds kFadeIn{250};
constexpr milliseconds kFadeOutStart{2700};
constexpr milliseconds kFadeOut{400};
constexpr double kRise = 2.0;

// The style's "ease", cubic-bezier(.25, .1, .25, 1): the curve's x is solved for the time by
// bisection (x grows with the parameter), its y is the progress.
double ease(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const auto bezier = [](double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  double low = 0;
  double high = 1;
  for (int step = 0; step < 30; ++step) {
    const double mid = (low + high) / 2;
    (bezier(mid, 0.25, 0.25) < x ? low : high) = mid;
  }
  return bezier((low + high) / 2, 0.1, 1.0);
}

double fraction(milliseconds part, milliseconds whole) {
  return static_cast<double>(part.count()) / static_cast<double>(whole.count());
}

}  // namespace

BubbleFrame bubbleFrame(milliseconds sinceShown) {
  if (sinceShown < milliseconds{0}) return {0, kRise};
  if (sinceShown < kFadeIn) {
    const double progress = ease(fraction(sinceShown, kFadeIn));
    return {progress, kRise * (1 - progress)};
  }
  if (sinceShown < kFadeOutStart) return {1, 0};
  const double progress = ease(fraction(sinceShown - kFadeOutStart, kFadeOut));
  return {1 - progress, kRise * progress};
}

std::optional<milliseconds> nextBubbleFrame(milliseconds sinceShown) {
  // About one frame of a 60 Hz screen while the pill fades; nothing to draw while it rests.
  constexpr milliseconds kFrame{16};
  if (sinceShown < kFadeIn) return kFrame;
  if (sinceShown < kFadeOutStart) return kFadeOutStart - sinceShown;
  if (sinceShown < kFadeOutStart + kFadeOut) return kFrame;
  return std::nullopt;
}

}  // namespace tastora::imf
