#include "json_text.hpp"

#include <set>
#include <vector>

namespace tastora::json_text {

using nlohmann::json;
using nlohmann::ordered_json;

Result<json> parseStrict(std::string_view text) {
  // The library takes a NUL byte for the end of the input and would accept whatever follows it.
  // No JSON text holds a raw NUL (inside a string it must be escaped), so any NUL is an error.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return Failure{"ungültiges JSON (NUL-Byte an Stelle " + std::to_string(nul + 1) + ")"};
  }
  // One set of seen keys per open object; the parser reports keys before their values, so the
  // innermost set is always the one a key belongs to.
  std::vector<std::set<std::string>> open;
  std::string duplicate;
  bool hasDuplicate = false;
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second &&
            !hasDuplicate) {
          hasDuplicate = true;
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  json value;
  try {
    value = json::parse(text.begin(), text.end(), watch);
  } catch (const json::exception& error) {
    return Failure{std::string("ungültiges JSON (") + error.what() + ")"};
  }
  if (hasDuplicate) return Failure{"Schlüssel „" + duplicate + "“ kommt doppelt vor"};
  return value;
}

std::string dumpCompact(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string dumpIndented(const ordered_json& value) {
  return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace tastora::json_text
