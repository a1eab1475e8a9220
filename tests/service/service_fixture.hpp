#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes.hpp"
#include "tastora/service.hpp"

namespace tastora::testing {

// A service wired to the fake shell and launcher, with its configuration in a fresh folder.
class ServiceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    service.reset();
    launcher->shutdown();
  }

  std::filesystem::path configFile() const { return dir.path() / "alltag.json"; }

  // Stores a configuration (if any), runs setup and starts the log afresh.
  void start(const std::optional<Config>& stored = std::nullopt,
             const std::vector<std::string>& args = {"tastora"}) {
    if (!shell.configDir) shell.configDir = dir.path();
    if (stored) {
      ASSERT_FALSE(saveConfig(configFile(), *stored));
    }
    ServiceOptions options;
    options.handshakeTimeout = std::chrono::milliseconds(100);
    options.diagnostic = [this](std::string_view line) {
      std::lock_guard lock(diagnosticMutex);
      diagnostics.emplace_back(line);
    };
    service = std::make_unique<Service>(shell, launcher, options);
    ASSERT_FALSE(service->setup(args));
    log->watch(service->state()->configPath, service->state()->shared);
    log->clear();
  }

  Config current() { return service->state()->configCopy(); }
  CaptureShared& shared() { return *service->state()->shared; }
  bool running() { return service->state()->running.load(); }

  std::vector<std::string> diagnosticLines() {
    std::lock_guard lock(diagnosticMutex);
    return diagnostics;
  }

  // Waits (bounded) for something a capture thread does.
  template <class Predicate>
  bool eventually(Predicate predicate) {
    for (int i = 0; i < 400; ++i) {
      if (predicate()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return predicate();
  }

  static Config consenting() {
    Config config = defaultConfig();
    config.consent = true;
    config.consentAt = "2024-05-01T10:00:00.000Z";
    return config;
  }

  TempDir dir{"service"};
  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  FakeShell shell{log};
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>(log);
  std::mutex diagnosticMutex;
  std::vector<std::string> diagnostics;
  std::unique_ptr<Service> service;
};

}  // namespace tastora::testing
