#include <string>

#include "json_strict.hpp"
#include "operations.hpp"
#include "tastora/service.hpp"
#include "utf8.hpp"

namespace tastora::ops {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The longest tip the hint window shows, in Unicode scalar values.
constexpr std::size_t kTipLength = 40;

Failure argumentError(std::string_view command, std::string_view argument,
                      std::string_view reason) {
  return Failure{"Ungültiges Argument „" + std::string(argument) + "“ für den Befehl " +
                 std::string(command) + ": " + std::string(reason)};
}

Result<json> parseArguments(std::string_view command, std::string_view argsJson) {
  const bool blank = utf8::trim(argsJson).empty();
  auto parsed = json_text::parseStrict(blank ? std::string_view("{}") : argsJson);
  if (!parsed) {
    return Failure{"Ungültige Argumente für den Befehl " + std::string(command) + ": " +
                   parsed.error()};
  }
  if (!parsed.value().is_object()) {
    return Failure{"Ungültige Argumente für den Befehl " + std::string(command) +
                   ": kein JSON-Objekt"};
  }
  return parsed;
}

std::string statusJson(AppState& state) {
  ordered_json out = ordered_json::object();
  out["platform"] = state.launcher->platformName();
  {
    std::lock_guard configLock(state.configMutex);
    out["consent"] = state.config.consent;
    out["paused"] = state.config.paused;
    std::lock_guard programLock(state.shared->lastProgramMutex());
    out["lastApp"] = state.shared->lastProgramLocked();
  }
  return json_text::dumpCompact(out);
}

Result<std::string> setConfig(AppState& state, std::string_view command, const json& args) {
  const auto found = args.find("config");
  if (found == args.end()) return argumentError(command, "config", "fehlt");
  auto config = json_text::configFromJson(*found);
  if (!config) return argumentError(command, "config", config.error());
  auto applied = applyConfig(state, std::move(config).value());
  if (!applied) return Failure{applied.error()};
  return configToJson(applied.value());
}

Result<std::string> setTip(AppState& state, std::string_view command, const json& args) {
  const auto found = args.find("tip");
  if (found == args.end() || found->is_null()) {
    state.shared->setTip(std::nullopt);
  } else if (found->is_string()) {
    const auto& text = found->get_ref<const std::string&>();
    state.shared->setTip(std::string(utf8::prefixScalars(text, kTipLength)));
  } else {
    return argumentError(command, "tip", "muss ein Text oder null sein");
  }
  return std::string("null");
}

}  // namespace

Result<std::string> runCommand(AppState& state, std::string_view command,
                               std::string_view argsJson) {
  const bool known = command == "alltag_config" || command == "alltag_status" ||
                     command == "alltag_set_config" || command == "alltag_reset" ||
                     command == "alltag_set_tip";
  if (!known) return Failure{"Unbekannter Befehl „" + std::string(command) + "“."};

  auto args = parseArguments(command, argsJson);
  if (!args) return Failure{args.error()};

  if (command == "alltag_config") return configToJson(state.configCopy());
  if (command == "alltag_status") return statusJson(state);
  if (command == "alltag_set_config") return setConfig(state, command, args.value());
  if (command == "alltag_set_tip") return setTip(state, command, args.value());
  auto defaults = reset(state);
  if (!defaults) return Failure{defaults.error()};
  return configToJson(defaults.value());
}

}  // namespace tastora::ops
