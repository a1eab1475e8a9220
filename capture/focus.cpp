#include "tastora/capture/focus.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tastora/program_match.hpp"

namespace tastora::capture {

const std::vector<std::string_view>& editorPrograms() {
  static const std::vector<std::string_view> list = {
      "winword.exe",
      "wordpad.exe",
      "write.exe",
      "notepad.exe",
      "notepad++.exe",
      "code.exe",
      "code - insiders.exe",
      "devenv.exe",
      "soffice.bin",
      "soffice.exe",
      "swriter.exe",
      "wps.exe",
      "wpswriter.exe",
      "onenote.exe",
      "sublime_text.exe",
      "gvim.exe",
      "vim.exe",
      "emacs.exe",
      "typora.exe",
      "zed.exe",
      "idea64.exe",
      "pycharm64.exe",
      "webstorm64.exe",
      "clion64.exe",
      "phpstorm64.exe",
      "goland64.exe",
      "rustrover64.exe",
      // Linux: programs have no ".exe", and office and editor programs have names of their own.
      "gedit",
      "gnome-text-editor",
      "kate",
      "kwrite",
      "mousepad",
      "pluma",
      "xed",
      "abiword",
      "code",
      "codium",
      "emacs",
      "gvim",
      "sublime_text",
      "zed",
  };
  return list;
}

const std::vector<std::string_view>& browserPrograms() {
  static const std::vector<std::string_view> list = {
      "chrome.exe",
      "chrome_proxy.exe",
      "msedge.exe",
      "msedgewebview2.exe",
      "msedge_proxy.exe",
      "firefox.exe",
      "firefox-esr.exe",
      "brave.exe",
      "opera.exe",
      "opera_gx.exe",
      "vivaldi.exe",
      "arc.exe",
      "iexplore.exe",
      "chromium.exe",
      "librewolf.exe",
      "floorp.exe",
      "zen.exe",
      "waterfox.exe",
      "thorium.exe",
      "duckduckgo.exe",
      "iridium.exe",
      "palemoon.exe",
      "seamonkey.exe",
      "tor.exe",
      "maxthon.exe",
      "outlookforwindows.exe",
      // Linux
      "chromium",
      "chrome",
      "google-chrome",
      "firefox",
      "firefox-esr",
      "brave",
      "vivaldi",
      "opera",
      "epiphany",
      "falkon",
      "librewolf",
  };
  return list;
}

namespace {

bool listed(const std::vector<std::string_view>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::int32_t roundToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

bool classifyFocus(bool blocked, bool ownProcess, std::string_view programPath, ElementKind kind,
                   const std::vector<std::string>& excluded) {
  if (blocked || ownProcess) return false;
  const std::string name = programName(programPath);
  if (name.empty() || isExcluded(programPath, excluded)) return false;
  switch (kind) {
    case ElementKind::Edit:
      return true;
    case ElementKind::Document:
      // A document is typed text only in a known editor; in a browser or an embedded web view
      // it is a web page, where keys are navigation as often as text.
      return listed(editorPrograms(), name) && !listed(browserPrograms(), name) &&
             name.find("webview") == std::string::npos;
    case ElementKind::Other:
      break;
  }
  return false;
}

FocusCheck examineFocus(FocusSession& session, std::uint32_t ownProcessId,
                        const std::vector<std::string>& excluded) {
  FocusCheck check;
  check.element = session.focusedElement();
  if (!check.element) return check;
  FocusedElement& element = *check.element;

  const auto kind = element.kind();
  if (!kind) return check;
  check.kind = *kind;

  // Every read that fails counts against observing the field.
  check.password = element.isPassword().value_or(true);
  check.blocked = check.password;
  if (!element.isEnabled().value_or(false)) check.blocked = true;
  const ReadOnly readOnly = element.readOnly();
  if (readOnly == ReadOnly::ReadOnly || readOnly == ReadOnly::ReadFailed) check.blocked = true;

  const auto processId = element.processId();
  if (!processId) return check;
  check.programPath = session.processPath(*processId);
  check.elementRect = element.boundingRectangle();
  check.programName = programName(*check.programPath);
  check.allowed = classifyFocus(check.blocked, *processId == ownProcessId, *check.programPath,
                                check.kind, excluded);
  if (check.allowed && !excluded.empty()) {
    for (const auto& alias : session.programAliases(element)) {
      if (isExcluded(alias, excluded)) check.allowed = false;
    }
  }
  return check;
}

void SeenPasswordFields::apply(FocusSession& session, FocusCheck& check) {
  if (!check.element) return;
  const bool seen = std::any_of(fields_.begin(), fields_.end(), [&](const auto& field) {
    return session.sameElement(*field, *check.element);
  });
  if (check.password && !seen) {
    if (fields_.size() >= kLimit) fields_.erase(fields_.begin());
    fields_.push_back(check.element);
  }
  if (seen) {
    check.blocked = true;
    check.allowed = false;
  }
}

std::optional<Rect> firstRectangle(std::span<const double> groups) {
  if (groups.size() < 4) return std::nullopt;
  const double x = groups[0];
  const double y = groups[1];
  const double width = groups[2];
  const double height = groups[3];
  if (!(height > 0)) return std::nullopt;
  return Rect{roundToInt32(x), roundToInt32(y), roundToInt32(x + width), roundToInt32(y + height)};
}

std::optional<Rect> caretRect(FocusSession& session, FocusedElement* element) {
  if (auto system = session.systemCaret(); system && system->bottom - system->top >= 1) {
    // Many programs report a caret 0 pixels wide; the hint is placed against its right edge.
    system->right = std::max(system->right, system->left + 1);
    return system;
  }
  if (!element) return std::nullopt;
  const auto range = element->caretRangeRectangles();
  if (!range) return std::nullopt;
  auto rect = firstRectangle(*range);
  if (!rect) {
    // An empty range at the caret often has no extent; the character at the caret has.
    const auto character = element->caretCharacterRectangles();
    if (!character) return std::nullopt;
    rect = firstRectangle(*character);
  }
  if (!rect) return std::nullopt;
  rect->right = rect->left + 1;
  return rect;
}

}  // namespace tastora::capture
