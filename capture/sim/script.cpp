#include "sim/script.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace tastora::capture::sim {

namespace {

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const auto start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    auto end = line.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(start, end - start));
    at = end;
  }
  return out;
}

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the integers after a keyword into `out`; false when any is missing or malformed.
template <std::size_t N>
bool integers(const std::vector<std::string_view>& w, std::size_t& i, std::array<int, N>& out) {
  for (auto& value : out) {
    if (++i >= w.size()) return false;
    const auto parsed = number<int>(w[i]);
    if (!parsed) return false;
    value = *parsed;
  }
  return true;
}

std::string programPath(std::string_view program) {
  if (program.find_first_of("\\/") != std::string_view::npos) return std::string(program);
  return "C:\\Programme\\" + std::string(program);
}

}  // namespace

MaybeError ScriptRunner::run(std::string_view line) {
  if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  const auto w = words(line);
  if (w.empty()) return std::nullopt;
  using Command = bool (ScriptRunner::*)(const Words&);
  static constexpr std::array<std::pair<std::string_view, Command>, 10> kCommands{{
      {"key", &ScriptRunner::key},
      {"down", &ScriptRunner::key},
      {"up", &ScriptRunner::key},
      {"click", &ScriptRunner::click},
      {"foreground", &ScriptRunner::foreground},
      {"focus", &ScriptRunner::focus},
      {"caret", &ScriptRunner::caret},
      {"monitor", &ScriptRunner::monitor},
      {"clock", &ScriptRunner::clock},
      {"settle", &ScriptRunner::settle},
  }};
  for (const auto& [verb, command] : kCommands) {
    if (w[0] == verb && (this->*command)(w)) return std::nullopt;
  }
  return MaybeError("unlesbare Zeile: " + std::string(line));
}

std::optional<std::uint32_t> ScriptRunner::trailingTime(const Words& w) {
  if (w.size() < 2) return std::nullopt;
  auto t = number<std::uint32_t>(w.back());
  if (t) lastTime_ = *t;
  return t;
}

bool ScriptRunner::key(const Words& w) {
  const std::string_view verb = w[0];
  const auto t = trailingTime(w);
  if (!t || w.size() < 3 || !keyIndexByName(w[1])) return false;
  std::uint32_t flags = 0;
  std::vector<std::string_view> held;
  for (std::size_t i = 2; i + 1 < w.size(); ++i) {
    if (w[i] == "injected")
      flags |= kFlagInjected;
    else if (verb == "key" && w[i] == "shift")
      held.push_back("ShiftLeft");
    else if (verb == "key" && w[i] == "altgr")
      held.push_back("AltRight");
    else if (verb == "key" && w[i] == "ctrl")
      held.push_back("ControlLeft");
    else if (verb == "key" && w[i] == "alt")
      held.push_back("AltLeft");
    else if (verb == "key" && w[i] == "meta")
      held.push_back("MetaLeft");
    else
      return false;
  }
  if (verb == "down") {
    platform_->keyDown(w[1], *t, flags);
  } else if (verb == "up") {
    platform_->keyUp(w[1], *t, flags);
  } else {
    for (auto modifier : held) platform_->keyDown(modifier, *t, flags);
    platform_->keyDown(w[1], *t, flags);
    platform_->keyUp(w[1], *t, flags);
    for (auto it = held.rbegin(); it != held.rend(); ++it) platform_->keyUp(*it, *t, flags);
  }
  return true;
}

bool ScriptRunner::click(const Words& w) {
  const auto t = trailingTime(w);
  if (!t || w.size() > 3) return false;
  Button button = Button::Left;
  if (w.size() == 3) {
    if (w[1] == "right")
      button = Button::Right;
    else if (w[1] == "middle")
      button = Button::Middle;
    else if (w[1] != "left")
      return false;
  }
  platform_->mouseDown(button, *t);
  platform_->mouseUp(button, *t);
  return true;
}

bool ScriptRunner::foreground(const Words& w) {
  const auto t = trailingTime(w);
  if (!t || w.size() != 2) return false;
  platform_->foregroundEvent(*t);
  return true;
}

bool ScriptRunner::focus(const Words& w) {
  if (w.size() < 2) return false;
  std::optional<SimElement> element;
  std::optional<Rect> caret;
  std::uint32_t t = lastTime_;
  std::size_t i = 2;
  if (w[1] != "none") {
    element.emplace();
    if (w[1] == "edit")
      element->kind = ElementKind::Edit;
    else if (w[1] == "document")
      element->kind = ElementKind::Document;
    else if (w[1] == "other")
      element->kind = ElementKind::Other;
    else
      return false;
    if (w.size() < 3) return false;
    if (w[2] == "self") {
      element->ownProcess = true;
    } else if (w[2] == "unreadable") {
      element->program = programPath("unbekannt.exe");
      element->failing |= kReadProcessPath;
    } else {
      element->program = programPath(w[2]);
    }
    i = 3;
  }
  for (; i < w.size(); ++i) {
    if (!focusOption(w, i, element, caret, t)) return false;
  }
  platform_->setSystemCaret(caret);
  platform_->focus(std::move(element), t);
  return true;
}

bool ScriptRunner::focusOption(const Words& w, std::size_t& i, std::optional<SimElement>& element,
                               std::optional<Rect>& caret, std::uint32_t& t) {
  if (element && w[i] == "password") {
    element->password = true;
  } else if (element && w[i] == "disabled") {
    element->enabled = false;
  } else if (element && w[i] == "readonly") {
    element->readOnly = ReadOnly::ReadOnly;
  } else if (element && w[i] == "rect") {
    std::array<int, 4> r{};
    if (!integers(w, i, r)) return false;
    element->rect = Rect{r[0], r[1], r[2], r[3]};
  } else if (w[i] == "caret") {
    std::array<int, 4> c{};
    if (!integers(w, i, c)) return false;
    caret = Rect{c[0], c[1], c[0] + c[2], c[1] + c[3]};
  } else if (w[i] == "t" && i + 1 < w.size()) {
    const auto parsed = number<std::uint32_t>(w[++i]);
    if (!parsed) return false;
    t = lastTime_ = *parsed;
  } else {
    return false;
  }
  return true;
}

bool ScriptRunner::caret(const Words& w) {
  if (w.size() == 2 && w[1] == "none") {
    platform_->setSystemCaret(std::nullopt);
    return true;
  }
  std::array<int, 4> c{};
  std::size_t i = 0;
  if (w.size() != 5 || !integers(w, i, c)) return false;
  platform_->setSystemCaret(Rect{c[0], c[1], c[0] + c[2], c[1] + c[3]});
  return true;
}

bool ScriptRunner::monitor(const Words& w) {
  std::array<int, 4> b{};
  std::size_t i = 0;
  if (!integers(w, i, b)) return false;
  SimMonitor monitor{Rect{b[0], b[1], b[2], b[3]}, Rect{b[0], b[1], b[2], b[3]}, 96.0};
  for (++i; i < w.size(); ++i) {
    if (w[i] == "work") {
      std::array<int, 4> a{};
      if (!integers(w, i, a)) return false;
      monitor.workArea = Rect{a[0], a[1], a[2], a[3]};
    } else if (w[i] == "dpi" && i + 1 < w.size()) {
      const auto dpi = number<int>(w[++i]);
      if (!dpi || *dpi <= 0) return false;
      monitor.dpi = *dpi;
    } else {
      return false;
    }
  }
  platform_->setMonitors({monitor});
  return true;
}

bool ScriptRunner::clock(const Words& w) {
  const auto ms = w.size() == 2 ? number<int>(w[1]) : std::nullopt;
  if (!ms) return false;
  platform_->advanceClock(std::chrono::milliseconds(*ms));
  return true;
}

bool ScriptRunner::settle(const Words& w) {
  if (w.size() != 1) return false;
  platform_->settle();
  return true;
}

namespace {

void runCompleteLines(std::ifstream& in, bool fifo, std::streamoff& consumed,
                      const std::function<void(const std::string&)>& runLine) {
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) {
      // No line break yet: a FIFO's writer is gone and that was its last line; in a file the
      // line is still being written and is read again from its start.
      if (fifo) runLine(line);
      return;
    }
    consumed += static_cast<std::streamoff>(line.size()) + 1;
    runLine(line);
  }
}

}  // namespace

void startScriptReader(std::shared_ptr<SimulatedPlatform> platform,
                       const std::filesystem::path& path) {
  std::thread([platform, path] {
    ScriptRunner runner(platform);
    const auto runLine = [&](const std::string& line) {
      if (auto error = runner.run(line)) platform->diagnostic("Simulation: " + *error);
    };
    // A regular file is opened afresh at the end of what was read, which sees lines appended
    // since on every system; a FIFO is opened afresh for each writer.
    std::streamoff consumed = 0;
    while (true) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      const bool fifo = std::filesystem::is_fifo(path);
      if (!fifo) in.seekg(consumed);
      runCompleteLines(in, fifo, consumed, runLine);
      if (fifo) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }).detach();
}

}  // namespace tastora::capture::sim
