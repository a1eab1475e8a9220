#include <algorithm>
#include <array>
#include <string>

#include "config_json.hpp"
#include "json_text.hpp"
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

// The named arguments of a call. No text and null both mean "no arguments", as the page sends
// them for a call without any.
Result<json> parseArguments(std::string_view command, std::string_view argsJson) {
  const bool blank = utf8::trim(argsJson).empty();
  auto parsed = json_text::parseStrict(blank ? std::string_view("{}") : argsJson);
  if (!parsed) {
    return Failure{"Ungültige Argumente für den Befehl " + std::string(command) + ": " +
                   parsed.error()};
  }
  if (parsed.value().is_null()) return json::object();
  if (!parsed.value().is_object()) {
    return Failure{"Ungültige Argumente für den Befehl " + std::string(command) +
                   ": kein JSON-Objekt"};
  }
  return parsed;
}

Result<std::string> configCommand(AppState& state, std::string_view, const json&) {
  return configToJson(state.configCopy());
}

Result<std::string> statusCommand(AppState& state, std::string_view, const json&) {
  ordered_json out = ordered_json::object();
  out["platform"] = state.launcher->platformName();
  if (auto route = state.launcher->route(); !route.empty()) out["route"] = std::move(route);
  {
    MutexLock configLock(state.configMutex);
    out["consent"] = state.config.consent;
    out["paused"] = state.config.paused;
    MutexLock programLock(state.shared->lastProgramMutex());
    out["lastApp"] = state.shared->lastProgramLocked();
  }
  return json_text::dumpCompact(out);
}

Result<std::string> setConfigCommand(AppState& state, std::string_view command, const json& args) {
  const auto found = args.find("config");
  if (found == args.end()) return argumentError(command, "config", "fehlt");
  auto config = configFromJson(*found);
  if (!config) return argumentError(command, "config", config.error());
  auto applied = applyConfig(state, std::move(config).value());
  if (!applied) return Failure{applied.error()};
  return configToJson(applied.value());
}

Result<std::string> setTipCommand(AppState& state, std::string_view command, const json& args) {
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

Result<std::string> resetCommand(AppState& state, std::string_view, const json&) {
  auto defaults = reset(state);
  if (!defaults) return Failure{defaults.error()};
  return configToJson(defaults.value());
}

using Handler = Result<std::string> (*)(AppState&, std::string_view command, const json& args);

struct Command {
  std::string_view name;
  Handler run;
  // A command without arguments ignores whatever the call carries, so it cannot fail on it.
  bool takesArguments;
};

constexpr std::array kCommands{
    Command{"alltag_config", &configCommand, false},
    Command{"alltag_status", &statusCommand, false},
    Command{"alltag_set_config", &setConfigCommand, true},
    Command{"alltag_reset", &resetCommand, false},
    Command{"alltag_set_tip", &setTipCommand, true},
};

}  // namespace

Result<std::string> runCommand(AppState& state, std::string_view command,
                               std::string_view argsJson) {
  const auto* found = std::find_if(kCommands.begin(), kCommands.end(),
                                   [&](const Command& entry) { return entry.name == command; });
  if (found == kCommands.end()) {
    return Failure{"Unbekannter Befehl „" + std::string(command) + "“."};
  }
  if (!found->takesArguments) return found->run(state, command, json::object());
  auto args = parseArguments(command, argsJson);
  if (!args) return Failure{args.error()};
  return found->run(state, command, args.value());
}

}  // namespace tastora::ops
