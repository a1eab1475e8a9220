#include "tastora/program_match.hpp"

#include "utf8.hpp"

namespace tastora {

namespace {

// Latin Extended-A (U+0100 to U+017F), where capitals and small letters mostly alternate.
char32_t lowerLatinExtendedA(char32_t c) {
  if (c == 0x130) return U'i';  // capital I with dot: its full mapping adds a combining dot
  if (c == 0x178) return 0xFF;
  // Between U+0139 and U+0148 and from U+0179 on, the capitals sit at odd code points.
  const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
  if (oddCapitals) return (c % 2 == 1) ? c + 1 : c;
  return (c % 2 == 0) ? c + 1 : c;
}

// Simple one-to-one case mappings for the scripts that program file names use in practice.
char32_t lowerCodePoint(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0x80) return c;
  if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7) return c + 0x20;
  if (c >= 0x100 && c <= 0x17F) return lowerLatinExtendedA(c);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c == 0x1E9E) return 0xDF;  // capital sharp s
  return c;
}

bool endsWithExe(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".exe";
}

}  // namespace

std::string toLowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const auto step = utf8::decode(text, offset);
    if (step.valid) {
      utf8::append(out, lowerCodePoint(step.codePoint));
    } else {
      out.append(text.substr(offset, step.length));
    }
    offset += step.length;
  }
  return out;
}

std::string programName(std::string_view path) {
  const auto cut = path.find_last_of("\\/");
  const auto last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return toLowerText(utf8::trim(last));
}

bool isExcluded(std::string_view path, const std::vector<std::string>& list) {
  const auto name = programName(path);
  if (name.empty() || list.empty()) return false;
  for (const auto& entry : list) {
    const auto e = programName(entry);
    if (e == name) return true;
    if (!endsWithExe(e) && e + ".exe" == name) return true;
    // Linux programs carry no ".exe": the default entry "keepassxc.exe" still names "keepassxc".
    if (endsWithExe(e) && e.size() > 4 && std::string_view(e).substr(0, e.size() - 4) == name) {
      return true;
    }
  }
  return false;
}

}  // namespace tastora
