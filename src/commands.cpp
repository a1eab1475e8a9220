#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
  out["reason"] = out["platform"] == "unavailable" ? state.launcher->unavailableReason() : "";
  {
    MutexLock configLock(state.configMutex);
    out["consent"] = state.config.consent;
    out["paused"] = state.config.paused;
    MutexLock programLock(state.shared->lastProgramMutex());
    out["lastApp"] = state.shared->lastProgramLocked();
  }
  return json_text::dumpCompact(out);
}

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "2026-05-04T13:45:00Z", with or without a fraction of a second: the form the page writes with
// Date.prototype.toISOString and the only one stored.
bool isUtcTime(std::string_view text) {
  if (text.size() < 20 || text.size() > 30 || text.back() != 'Z') return false;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return false;
  const std::string_view year = text.substr(0, 4), month = text.substr(5, 2),
                         day = text.substr(8, 2), hour = text.substr(11, 2),
                         minute = text.substr(14, 2), second = text.substr(17, 2);
  for (const auto part : {year, month, day, hour, minute, second}) {
    if (!isDigits(part)) return false;
  }
  const std::string_view rest = text.substr(19, text.size() - 20);
  if (!rest.empty() && (rest.front() != '.' || !isDigits(rest.substr(1)))) return false;
  const std::chrono::year_month_day date{std::chrono::year(number(year)),
                                         std::chrono::month(static_cast<unsigned>(number(month))),
                                         std::chrono::day(static_cast<unsigned>(number(day)))};
  return date.ok() && number(hour) < 24 && number(minute) < 60 && number(second) < 60;
}

// Now, as the page writes a time.
std::string utcNow() {
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto today = floor<days>(now);
  const year_month_day date{today};
  const hh_mm_ss time{now - today};
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ldZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
      static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
  return text;
}

Result<std::string> setConfigCommand(AppState& state, std::string_view command, const json& args) {
  const auto found = args.find("config");
  if (found == args.end()) return argumentError(command, "config", "fehlt");
  auto config = configFromJson(*found);
  if (!config) return argumentError(command, "config", config.error());
  // The time of the consent is the service's to vouch for: anything but a plain UTC time is
  // replaced by the moment the service received it.
  if (auto& at = config.value().consentAt; at && !isUtcTime(*at)) at = utcNow();
  if (config.value().autostart && !state.configCopy().autostart) {
    if (auto refusal = state.shell.autostartRefusal()) return Failure{*refusal};
  }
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

// The page's answer to a quit: its last backup is handed over, the program may end now.
Result<std::string> quitCommand(AppState& state, std::string_view, const json&) {
  stopCapture(state);
  state.shell.exit(0);
  return std::string("null");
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
    Command{"beenden", &quitCommand, false},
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
