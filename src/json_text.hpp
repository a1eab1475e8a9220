#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tastora/result.hpp"

// JSON text in and out, with the strictness the library lacks on its own.
namespace tastora::json_text {

// Parses one JSON value with nothing but white space around it, rejecting an object that holds
// a key twice (the library on its own would silently keep the last one).
Result<nlohmann::json> parseStrict(std::string_view text);

// Compact text; invalid UTF-8 that reached a string is replaced rather than thrown on.
std::string dumpCompact(const nlohmann::ordered_json& value);
// Two spaces per level, no final line break.
std::string dumpIndented(const nlohmann::ordered_json& value);

}  // namespace tastora::json_text
