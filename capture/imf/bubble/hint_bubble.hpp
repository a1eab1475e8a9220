#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tastora/capture/focus.hpp"

namespace tastora::imf {

// The hint drawn by the program itself on a compositor with the layer shell (sway and other
// wlroots desktops), where no input-method panel shows the engine's hint: a small surface on the
// overlay layer that takes no keyboard focus and lets every click through, with the look and fade
// of the hint window elsewhere. It shows only the hint text it is given.
//
// The calls come from the focus watcher; the surface is drawn on a thread of the bubble's own
// ("alltag-blase") over a connection of its own to the compositor, so no call here waits for the
// compositor. Destroying the bubble removes the surface.
class HintBubble {
 public:
  virtual ~HintBubble() = default;
  // Shows the text afresh, from the start of its fade-in, at `at` (layout coordinates: logical
  // pixels of the desktop, the rectangle's size the bubble's).
  virtual void show(const std::string& text, const capture::Rect& at) = 0;
  // Moves the bubble that shows; nothing when none does.
  virtual void move(const capture::Rect& at) = 0;
  virtual void hide() = 0;
};

// A bubble on the session's Wayland display; null where there is none, where it offers no layer
// shell, or in a build without the drawing libraries.
std::shared_ptr<HintBubble> openHintBubble();

// The pill's fade, as the hint page's style runs it: in over 250 ms while it rises by 2 pixels,
// out over 400 ms from 2700 ms after the text came, sinking back; both with the style's "ease".
struct BubbleFrame {
  double opacity = 0;
  double shift = 0;  // pixels below its resting place
  bool operator==(const BubbleFrame&) const = default;
};
BubbleFrame bubbleFrame(std::chrono::milliseconds sinceShown);
// How long after this moment the pill looks different again; nullopt once it has faded out.
std::optional<std::chrono::milliseconds> nextBubbleFrame(std::chrono::milliseconds sinceShown);

}  // namespace tastora::imf
