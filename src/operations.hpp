#pragma once

#include <string>
#include <string_view>

#include "tastora/app_state.hpp"
#include "tastora/config.hpp"
#include "tastora/result.hpp"

// The service's operations over its state, shared by the entry points, the commands and the
// capture sink.
namespace tastora::ops {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kSaveFailed = "Einstellungen konnten nicht gespeichert werden: ";

Result<Config> applyConfig(AppState& state, Config next);
Result<Config> reset(AppState& state);
MaybeError startCapture(AppState& state);
void stopCapture(AppState& state);

void relabelTray(AppState& state);
void hideOverlay(AppState& state);
void showTrainer(ShellPort& shell);
void emitStatus(AppState& state);

Result<std::string> runCommand(AppState& state, std::string_view command,
                               std::string_view argsJson);

}  // namespace tastora::ops
