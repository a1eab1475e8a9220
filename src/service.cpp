#include "tastora/service.hpp"

#include <algorithm>
#include <system_error>

#include "operations.hpp"
#include "platform.hpp"
#include "tastora/program_match.hpp"
#include "utf8.hpp"

namespace tastora {

namespace {
const std::string kNotReady = "Der Dienst ist noch nicht bereit.";
}  // namespace

namespace ops {

void showTrainer(ShellPort& shell) {
  if (!shell.hasWindow(kMainWindow)) return;
  shell.unminimizeWindow(kMainWindow);
  shell.showWindow(kMainWindow);
  shell.focusWindow(kMainWindow);
}

}  // namespace ops

std::string_view platformName() { return platform::name(); }

std::filesystem::path resolveConfigPath(const std::optional<std::filesystem::path>& configDir) {
  if (configDir && !configDir->empty()) return *configDir / "alltag.json";
  std::error_code error;
  auto temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary.clear();
  return temporary / "tastora-app" / "alltag.json";
}

bool hasMinimizedFlag(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--minimized") != args.end();
}

Service::Service(ShellPort& shell, std::shared_ptr<CaptureLauncher> launcher,
                 ServiceOptions options)
    : shell_(shell), launcher_(std::move(launcher)), options_(std::move(options)) {}

Service::~Service() {
  if (auto current = state()) ops::stopCapture(*current);
}

std::shared_ptr<AppState> Service::state() const {
  MutexLock lock(stateMutex_);
  return state_;
}

MaybeError Service::setup(const std::vector<std::string>& args) {
  if (state()) return std::string("Der Dienst ist bereits eingerichtet.");
  const auto path = resolveConfigPath(shell_.configDirectory());
  removeInterruptedSaves(path);
  const LoadedConfig loaded = readConfigFile(path);
  const Config& config = loaded.config;
  auto created = std::make_shared<AppState>(path, config, shell_, launcher_, options_);
  if (loaded.refused) {
    created->writeDiagnostic(path.filename().string() + " " + *loaded.refused +
                             " und wird nicht gelesen; es gelten die Voreinstellungen.");
  }
  {
    MutexLock lock(stateMutex_);
    state_ = created;
  }
  if (auto error = shell_.buildTray(initialTrayMenu(config))) return error;
  {
    MutexLock lock(created->trayMutex);
    created->tray.emplace();
  }
  if (hasMinimizedFlag(args)) shell_.hideWindow(ops::kMainWindow);
  if (config.consent) {
    if (auto error = ops::startCapture(*created)) {
      created->writeDiagnostic("Alltagsmodus: " + *error);
    }
  }
  return std::nullopt;
}

Result<std::string> Service::dispatch(std::string_view command, std::string_view argsJson) {
  auto current = state();
  if (!current) return Failure{kNotReady};
  return ops::runCommand(*current, command, argsJson);
}

bool Service::closeRequested(std::string_view windowLabel) {
  if (windowLabel != ops::kMainWindow) return false;
  auto current = state();
  if (!current) return false;
  bool consent = false;
  {
    MutexLock lock(current->configMutex);
    consent = current->config.consent;
  }
  if (consent) {
    shell_.hideWindow(ops::kMainWindow);
    return true;
  }
  ops::stopCapture(*current);
  return false;
}

void Service::trayMenuActivated(std::string_view itemId) {
  auto current = state();
  if (!current) return;
  // Errors of applyConfig are dropped here: the menu has nowhere to show them, and its texts
  // stay as they were because relabelling belongs to a successful change.
  if (itemId == tray_id::open) {
    ops::showTrainer(shell_);
  } else if (itemId == tray_id::pause) {
    Config next = current->configCopy();
    if (!next.consent) {
      // Consent is given in the trainer's everyday panel, not from the tray.
      ops::showTrainer(shell_);
      return;
    }
    next.paused = !next.paused;
    (void)ops::applyConfig(*current, std::move(next));
  } else if (itemId == tray_id::hints) {
    Config next = current->configCopy();
    next.hints = next.hints == HintMode::Off ? HintMode::PerMinute : HintMode::Off;
    (void)ops::applyConfig(*current, std::move(next));
  } else if (itemId == tray_id::exclude) {
    const std::string program = current->shared->lastProgram();
    if (program.empty()) return;
    Config next = current->configCopy();
    if (isExcluded(program, next.excluded)) return;
    // A list the file could not hold any more would be refused at the next start.
    if (next.excluded.size() >= kMaxExcluded ||
        utf8::prefixScalars(program, kMaxProgramName).size() < program.size()) {
      return;
    }
    next.excluded.push_back(program);
    (void)ops::applyConfig(*current, std::move(next));
  } else if (itemId == tray_id::quit) {
    quit();
  }
}

void Service::trayIconClicked() { showTrainer(); }

void Service::secondInstanceStarted() { showTrainer(); }

void Service::showTrainer() { ops::showTrainer(shell_); }

void Service::quit() {
  if (auto current = state()) ops::stopCapture(*current);
  shell_.exit(0);
}

Result<Config> Service::applyConfig(Config config) {
  auto current = state();
  if (!current) return Failure{kNotReady};
  return ops::applyConfig(*current, std::move(config));
}

Result<Config> Service::reset() {
  auto current = state();
  if (!current) return Failure{kNotReady};
  return ops::reset(*current);
}

MaybeError Service::startCapture() {
  auto current = state();
  if (!current) return kNotReady;
  return ops::startCapture(*current);
}

void Service::stopCapture() {
  if (auto current = state()) ops::stopCapture(*current);
}

}  // namespace tastora
