#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report_socket.hpp"
#include "tastora/capture/focus.hpp"

namespace tastora::imf {

// sway's window geometry, which is what a caret from the accessibility bus needs to become a place
// on the desktop: on Wayland a program knows its positions only relative to its own window, and
// only the compositor knows where that window is. All rectangles are in sway's layout coordinates
// (logical pixels, the same units the layer shell places surfaces in).

// The focused window: its program and where its contents start (inside sway's border and title).
struct SwayWindow {
  std::optional<std::uint32_t> pid;
  capture::Rect content;
  bool operator==(const SwayWindow&) const = default;
};

// An output that shows something.
struct SwayOutput {
  capture::Rect rect;
  bool operator==(const SwayOutput&) const = default;
};

// The focused window in a GET_TREE reply; nullopt when no window has the focus (a workspace or
// nothing) or the reply cannot be read.
std::optional<SwayWindow> focusedWindow(std::string_view treeReply);

// The active outputs in a GET_OUTPUTS reply; empty when it cannot be read.
std::vector<SwayOutput> activeOutputs(std::string_view outputsReply);

// A rectangle the focused element's program gave relative to its window, on the desktop; nullopt
// when the window sway has focused belongs to another program (the focus moved on between the two
// questions, and a caret of one window placed in another would put the hint anywhere).
std::optional<capture::Rect> onDesktop(const capture::Rect& inWindow, const SwayWindow& window,
                                       std::optional<std::uint32_t> elementPid);

// The output that holds the point, else the nearest one, as the hint placement's monitor: the
// output is the work area, and the scale is 1 because layout coordinates are logical already.
capture::Monitor outputNear(const std::vector<SwayOutput>& outputs, capture::Point point);

// The i3-compatible IPC's framing: the magic, the payload's length and the message type (both in
// the machine's byte order), then the payload.
inline constexpr std::uint32_t kSwayGetOutputs = 3;
inline constexpr std::uint32_t kSwayGetTree = 4;
inline constexpr std::size_t kSwayHeaderSize = 14;
std::string swayMessage(std::uint32_t type, std::string_view payload);
// The payload length a reply header announces; nullopt for a header without the magic.
std::optional<std::uint32_t> swayReplyLength(std::string_view header);

// A connection to sway's IPC socket ($SWAYSOCK), used by one thread. A question that fails drops
// the connection; the next one connects again, so a restarted sway is found.
class SwayIpc {
 public:
  explicit SwayIpc(std::string socketPath) : path_(std::move(socketPath)) {}

  // The reply's payload; nullopt when sway cannot be reached or does not answer in time.
  std::optional<std::string> ask(std::uint32_t type);

  std::optional<SwayWindow> focusedWindow();
  std::vector<SwayOutput> outputs();

 private:
  bool connect();

  std::string path_;
  UniqueFd fd_;
};

// The IPC socket's path on a sway desktop ($SWAYSOCK); nullopt elsewhere.
std::optional<std::string> swaySocketPath();

}  // namespace tastora::imf
