#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tastora/config.hpp"
#include "tastora/result.hpp"

namespace tastora::json_text {

// Parses one JSON value with nothing but white space around it, rejecting an object that holds
// a key twice (the library on its own would silently keep the last one).
Result<nlohmann::json> parseStrict(std::string_view text);

// Decodes a configuration object: missing keys default, unknown keys are skipped.
Result<Config> configFromJson(const nlohmann::json& value);

nlohmann::ordered_json configToOrdered(const Config& config);

// Compact text; invalid UTF-8 that reached a string is replaced rather than thrown on.
std::string dumpCompact(const nlohmann::ordered_json& value);
std::string dumpIndented(const nlohmann::ordered_json& value);

}  // namespace tastora::json_text
