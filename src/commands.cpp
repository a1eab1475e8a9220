#include <algorithm>
#include <array>
#include <cstdint>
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

// The number of the hand-over a slice or the commit belongs to.
Result<std::uint64_t> handOverId(std::string_view command, const json& args) {
  const auto found = args.find("id");
  if (found == args.end()) return argumentError(command, "id", "fehlt");
  if (!found->is_number_unsigned()) return argumentError(command, "id", "muss eine Zahl sein");
  return found->get<std::uint64_t>();
}

Result<std::string> backupBeginCommand(AppState& state, std::string_view command,
                                       const json& args) {
  const auto found = args.find("kind");
  const auto kind = found != args.end() && found->is_string()
                        ? backupKindFromId(found->get_ref<const std::string&>())
                        : std::nullopt;
  if (!kind) {
    return argumentError(command, "kind",
                         "muss „daily“, „quit“, „before-import“ oder „before-wipe“ sein");
  }
  ordered_json out = ordered_json::object();
  out["id"] = state.backups->begin(*kind);
  return json_text::dumpCompact(out);
}

Result<std::string> backupAppendCommand(AppState& state, std::string_view command,
                                        const json& args) {
  auto id = handOverId(command, args);
  if (!id) return Failure{id.error()};
  const auto found = args.find("text");
  if (found == args.end() || !found->is_string()) {
    return argumentError(command, "text", "muss ein Text sein");
  }
  if (auto error = state.backups->append(id.value(), found->get_ref<const std::string&>())) {
    return Failure{*error};
  }
  return std::string("null");
}

Result<std::string> backupCommitCommand(AppState& state, std::string_view command,
                                        const json& args) {
  auto id = handOverId(command, args);
  if (!id) return Failure{id.error()};
  if (auto error = state.backups->commit(id.value())) return Failure{*error};
  return std::string("null");
}

Result<std::string> backupListCommand(AppState& state, std::string_view, const json&) {
  std::string out = "[";
  for (const auto& entry : state.backups->list()) {
    if (out.size() > 1) out += ',';
    out += backupEntryJson(entry);
  }
  return out + "]";
}

Result<std::string> backupReadCommand(AppState& state, std::string_view command, const json& args) {
  const auto found = args.find("name");
  if (found == args.end() || !found->is_string()) {
    return argumentError(command, "name", "muss ein Text sein");
  }
  return state.backups->read(found->get_ref<const std::string&>());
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
    Command{"sicherung_begin", &backupBeginCommand, true},
    Command{"sicherung_append", &backupAppendCommand, true},
    Command{"sicherung_commit", &backupCommitCommand, true},
    Command{"sicherung_list", &backupListCommand, false},
    Command{"sicherung_read", &backupReadCommand, true},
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
