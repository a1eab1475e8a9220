#pragma once

#include <nlohmann/json.hpp>

#include "tastora/config.hpp"
#include "tastora/result.hpp"

// The configuration as a JSON value, for the command arguments and results.
namespace tastora {

// Decodes a configuration object: missing keys default, unknown keys are skipped.
Result<Config> configFromJson(const nlohmann::json& value);

// The keys in their fixed order.
nlohmann::ordered_json configToOrdered(const Config& config);

}  // namespace tastora
