#include "sway_ipc.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace tastora::imf {

namespace {

using nlohmann::json;

constexpr std::string_view kMagic = "i3-ipc";
// A tree of a few hundred windows is a few hundred kilobytes; more is no reply of sway's.
constexpr std::uint32_t kMaxReply = 16U << 20U;
// The focus watcher asks between its placement passes; a sway that does not answer within this
// time costs one pass its hint rather than stalling the watcher.
constexpr int kReplyTimeoutMs = 500;

std::optional<std::int32_t> intOf(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::optional<capture::Rect> rectOf(const json& node, const char* name) {
  const auto found = node.find(name);
  if (found == node.end() || !found->is_object()) return std::nullopt;
  const auto x = intOf(*found, "x");
  const auto y = intOf(*found, "y");
  const auto width = intOf(*found, "width");
  const auto height = intOf(*found, "height");
  if (!x || !y || !width || !height || *width < 0 || *height < 0) return std::nullopt;
  return capture::Rect{*x, *y, *x + *width, *y + *height};
}

bool isFocused(const json& node) {
  const auto found = node.find("focused");
  return found != node.end() && found->is_boolean() && found->get<bool>();
}

// Depth first through tiled and floating children; a broken tree (a cycle cannot occur in JSON,
// but a deep one can) is searched no deeper than any real layout goes.
const json* findFocused(const json& node, int depth) {
  if (!node.is_object() || depth > 64) return nullptr;
  if (isFocused(node)) return &node;
  for (const char* children : {"nodes", "floating_nodes"}) {
    const auto found = node.find(children);
    if (found == node.end() || !found->is_array()) continue;
    for (const auto& child : *found) {
      if (const json* hit = findFocused(child, depth + 1)) return hit;
    }
  }
  return nullptr;
}

bool readAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::optional<SwayWindow> focusedWindow(std::string_view treeReply) {
  const json tree = json::parse(treeReply, nullptr, false);
  const json* node = findFocused(tree, 0);
  if (node == nullptr) return std::nullopt;
  // Only windows have contents of their own; a focused workspace or output has none.
  const auto type = node->find("type");
  if (type == node->end() || !type->is_string() || (*type != "con" && *type != "floating_con")) {
    return std::nullopt;
  }
  const auto rect = rectOf(*node, "rect");
  const auto inside = rectOf(*node, "window_rect");
  if (!rect || !inside) return std::nullopt;
  SwayWindow window;
  // window_rect is relative to the node's rect: the border and the title bar come before it.
  window.content = capture::Rect{rect->left + inside->left, rect->top + inside->top,
                                 rect->left + inside->right, rect->top + inside->bottom};
  if (const auto pid = intOf(*node, "pid"); pid && *pid > 0)
    window.pid = static_cast<std::uint32_t>(*pid);
  return window;
}

std::vector<SwayOutput> activeOutputs(std::string_view outputsReply) {
  std::vector<SwayOutput> out;
  const json outputs = json::parse(outputsReply, nullptr, false);
  if (!outputs.is_array()) return out;
  for (const auto& output : outputs) {
    if (!output.is_object()) continue;
    const auto active = output.find("active");
    if (active == output.end() || !active->is_boolean() || !active->get<bool>()) continue;
    const auto rect = rectOf(output, "rect");
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) continue;
    out.push_back(SwayOutput{*rect});
  }
  return out;
}

std::optional<capture::Rect> onDesktop(const capture::Rect& inWindow, const SwayWindow& window,
                                       std::optional<std::uint32_t> elementPid) {
  if (!elementPid || !window.pid || *elementPid != *window.pid) return std::nullopt;
  const std::int64_t dx = window.content.left;
  const std::int64_t dy = window.content.top;
  const auto shifted = [](std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  };
  return capture::Rect{shifted(inWindow.left + dx), shifted(inWindow.top + dy),
                       shifted(inWindow.right + dx), shifted(inWindow.bottom + dy)};
}

capture::Monitor outputNear(const std::vector<SwayOutput>& outputs, capture::Point point) {
  const SwayOutput* best = nullptr;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (const auto& output : outputs) {
    const auto& r = output.rect;
    // Distance from the point to the rectangle along each axis; 0 inside.
    const std::int64_t dx = std::max<std::int64_t>(
        {std::int64_t{r.left} - point.x, 0, std::int64_t{point.x} - (std::int64_t{r.right} - 1)});
    const std::int64_t dy = std::max<std::int64_t>(
        {std::int64_t{r.top} - point.y, 0, std::int64_t{point.y} - (std::int64_t{r.bottom} - 1)});
    const std::int64_t distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &output;
    }
  }
  if (best == nullptr) return {};
  return capture::Monitor{best->rect, 96.0};
}

std::string swayMessage(std::uint32_t type, std::string_view payload) {
  std::string out(kMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  out.append(reinterpret_cast<const char*>(&length), sizeof length);
  out.append(reinterpret_cast<const char*>(&type), sizeof type);
  out.append(payload);
  return out;
}

std::optional<std::uint32_t> swayReplyLength(std::string_view header) {
  if (header.size() < kSwayHeaderSize || header.substr(0, kMagic.size()) != kMagic)
    return std::nullopt;
  std::uint32_t length = 0;
  std::memcpy(&length, header.data() + kMagic.size(), sizeof length);
  return length;
}

bool SwayIpc::connect() {
  if (fd_.valid()) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.empty() || path_.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path_.data(), path_.size());
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  timeval timeout{0, suseconds_t{kReplyTimeoutMs} * 1000};
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return false;
  // The geometry decides only where the hint text goes, but it is taken from the user's own sway.
  if (!peerIsSameUser(fd.get())) return false;
  fd_ = std::move(fd);
  return true;
}

std::optional<std::string> SwayIpc::ask(std::uint32_t type) {
  // Once more after a dropped connection: sway closes idle clients only when it restarts.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connect()) return std::nullopt;
    const std::string request = swayMessage(type, {});
    std::string header(kSwayHeaderSize, '\0');
    if (send(fd_.get(), request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size()) &&
        readAll(fd_.get(), header.data(), header.size())) {
      const auto length = swayReplyLength(header);
      if (length && *length <= kMaxReply) {
        std::string payload(*length, '\0');
        if (readAll(fd_.get(), payload.data(), payload.size())) return payload;
      }
      // A reply that broke off leaves the stream out of step: it cannot be read on.
      fd_.reset();
      return std::nullopt;
    }
    fd_.reset();
  }
  return std::nullopt;
}

std::optional<SwayWindow> SwayIpc::focusedWindow() {
  const auto reply = ask(kSwayGetTree);
  if (!reply) return std::nullopt;
  return imf::focusedWindow(*reply);
}

std::vector<SwayOutput> SwayIpc::outputs() {
  const auto reply = ask(kSwayGetOutputs);
  if (!reply) return {};
  return activeOutputs(*reply);
}

std::optional<std::string> swaySocketPath() {
  const char* value = std::getenv("SWAYSOCK");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace tastora::imf
