#pragma once

// Compact renderings of capture messages, so that a stream reads like
// "key KeyA shift 100 · backspace 400 · break 900 · paused on"; "L3" is a reported keyboard level.

#include <string>
#include <vector>

#include "tastora/capture.hpp"

namespace tastora::capture::testing {

inline std::string render(const CaptureMessage& message) {
  if (const auto* paused = std::get_if<PausedChanged>(&message)) {
    return paused->paused ? "paused on" : "paused off";
  }
  const auto& event = std::get<AlltagKeyEvent>(message);
  const std::string t = std::to_string(event.t);
  switch (event.kind) {
    case AlltagKeyEvent::Kind::Backspace:
      return "backspace " + t;
    case AlltagKeyEvent::Kind::Break:
      return "break " + t;
    case AlltagKeyEvent::Kind::Key:
      break;
  }
  std::string out = "key " + std::string(event.code);
  if (event.shift) out += " shift";
  if (event.altgr) out += " altgr";
  if (event.caps) out += " caps";
  if (event.level != 0) out += " L" + std::to_string(event.level);
  return out + " " + t;
}

inline std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " · ") + part;
  return out;
}

}  // namespace tastora::capture::testing
