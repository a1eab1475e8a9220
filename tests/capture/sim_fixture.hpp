#pragma once

// The service with the capture module on the simulated desktop: a key pressed there travels the
// hook thread, the capture channel, the forwarding thread and the service to the fake shell;
// a focus change travels the focus watcher to the tray, the hint and its window. A recorder
// between module and service renders what crosses the CaptureSink.

#include <gtest/gtest.h>

#include <condition_variable>

#include "../service/fakes.hpp"
#include "render.hpp"
#include "sim/simulated_platform.hpp"
#include "tastora/capture/hooks.hpp"
#include "tastora/capture/launcher.hpp"
#include "tastora/service.hpp"

namespace tastora::capture::testing {

using namespace std::chrono_literals;

// Two streams, because the forwarding thread and the focus watcher run side by side: keys
// ("key KeyA shift 100 · paused on") and focus ("program notepad.exe yes · hint Tastora ·
// place 529,294 150x30 · hide").
class Recorder {
 public:
  void addKey(std::string entry) { add(keys_, std::move(entry)); }
  void addFocus(std::string entry) { add(focus_, std::move(entry)); }

  std::string keys() { return read(keys_); }
  std::vector<std::string> keyEntries() {
    std::lock_guard lock(mutex_);
    return keys_;
  }
  std::string focus() { return read(focus_); }
  std::vector<std::string> focusEntries() {
    std::lock_guard lock(mutex_);
    return focus_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    keys_.clear();
    focus_.clear();
  }

  // Waits (at most 5 s) until the focus stream holds `count` entries equal to `entry`.
  bool waitForFocus(const std::string& entry, int count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(
        lock, 5s, [&] { return std::count(focus_.begin(), focus_.end(), entry) >= count; });
  }
  bool waitForKey(const std::string& entry) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(
        lock, 5s, [&] { return std::find(keys_.begin(), keys_.end(), entry) != keys_.end(); });
  }

 private:
  void add(std::vector<std::string>& stream, std::string entry) {
    std::lock_guard lock(mutex_);
    stream.push_back(std::move(entry));
    changed_.notify_all();
  }
  std::string read(const std::vector<std::string>& stream) {
    std::lock_guard lock(mutex_);
    return joined(stream);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> keys_;   // guarded by mutex_
  std::vector<std::string> focus_;  // guarded by mutex_
};

class RecordingSink final : public CaptureSink {
 public:
  RecordingSink(std::shared_ptr<CaptureSink> inner, std::shared_ptr<Recorder> recorder)
      : inner_(std::move(inner)), recorder_(std::move(recorder)) {}
  void key(const AlltagKeyEvent& event) override {
    inner_->key(event);
    recorder_->addKey(render(event));
  }
  void pausedChanged(bool paused) override {
    inner_->pausedChanged(paused);
    recorder_->addKey(render(PausedChanged{paused}));
  }
  void programChanged(std::string_view name, bool allowed) override {
    inner_->programChanged(name, allowed);
    recorder_->addFocus("program " + std::string(name.empty() ? "(none)" : name) +
                        (allowed ? " yes" : " no"));
  }
  void showHint(std::string_view text) override {
    inner_->showHint(text);
    recorder_->addFocus("hint " + std::string(text));
  }
  void placeHint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
    inner_->placeHint(x, y, w, h);
    recorder_->addFocus("place " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(w) + "x" + std::to_string(h));
  }
  void hideHint() override {
    inner_->hideHint();
    recorder_->addFocus("hide");
  }

 private:
  std::shared_ptr<CaptureSink> inner_;
  std::shared_ptr<Recorder> recorder_;
};

// Puts the recorder between the capture module and the service's sink.
class RecordingLauncher final : public CaptureLauncher {
 public:
  RecordingLauncher(std::shared_ptr<CaptureLauncher> inner, std::shared_ptr<Recorder> recorder)
      : inner_(std::move(inner)), recorder_(std::move(recorder)) {}
  Result<LaunchedCapture> launchCapture(std::shared_ptr<CaptureShared> shared,
                                        std::shared_ptr<CaptureSink> sink, bool capsLock) override {
    ++launches;
    return inner_->launchCapture(
        std::move(shared), std::make_shared<RecordingSink>(std::move(sink), recorder_), capsLock);
  }
  void clearHookSlot() override { inner_->clearHookSlot(); }
  std::atomic<int> launches{0};

 private:
  std::shared_ptr<CaptureLauncher> inner_;
  std::shared_ptr<Recorder> recorder_;
};

class SimulatedDesktop : public ::testing::Test {
 protected:
  void TearDown() override {
    service.reset();
    launcher.reset();
    // The launcher joins its threads; a hook thread left to itself ends on its own.
    EXPECT_TRUE(eventually([] { return liveCaptureThreads() == 0; })) << "capture threads left";
    EXPECT_EQ(sim->installedHooks(), "") << "hooks left installed";
  }

  static Config consenting(HintMode hints = HintMode::PerMinute) {
    Config config = defaultConfig();
    config.consent = true;
    config.consentAt = "2024-05-01T10:00:00.000Z";
    config.hints = hints;
    return config;
  }

  // Stores the configuration and runs the service's setup, which starts the capture on consent.
  void start(const Config& config, std::chrono::milliseconds handshakeTimeout = 5000ms) {
    shell.configDir = dir.path();
    ASSERT_FALSE(saveConfig(dir.path() / "alltag.json", config));
    ServiceOptions options;
    options.handshakeTimeout = handshakeTimeout;
    options.diagnostic = [](std::string_view) {};
    service = std::make_unique<Service>(shell, launcher, options);
    ASSERT_FALSE(service->setup({"tastora"}));
    // The first examination (of no element) is done before the test moves the focus.
    if (service->state()->running.load()) {
      ASSERT_TRUE(eventually([&] {
        return sim->examinations() > 0 ||
               (sim->faults().automationMissing && sim->focusSessionsOpened() > 0);
      }));
    }
  }

  CaptureShared& shared() { return *service->state()->shared; }

  // Moves the focus and waits until the focus watcher has examined the new element after the
  // hook thread saw the switch (which clears the allowed flag until that examination).
  void focus(const std::optional<sim::SimElement>& element, std::uint32_t t,
             const std::string& expected) {
    const int seen = count(expected);
    sim->focus(element, t);
    sim->settle();
    ASSERT_TRUE(recorder->waitForFocus(expected, seen + 1)) << recorder->focus();
    if (expected.ends_with(" yes")) {
      ASSERT_TRUE(eventually([&] { return shared().allowed.load(); }));
    }
  }
  int count(const std::string& entry) {
    const auto entries = recorder->focusEntries();
    return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
  }

  void press(std::string_view name, std::uint32_t t, std::uint32_t flags = 0) {
    sim->keyDown(name, t, flags);
    sim->keyUp(name, t, flags);
  }

  // What reached the sink from the keyboard and mouse so far: lets the hook thread finish, sends
  // a marker through the capture channel behind everything it sent, and waits for it. Each call
  // has a marker of its own: one left from an earlier call would end the wait before the keys
  // sent since have arrived.
  std::string keysSoFar() {
    sim->settle();
    const std::uint32_t marker = kFirstMarker + markersSent_++;
    if (const auto state = hookSlot().current()) {
      const AlltagKeyEvent end{AlltagKeyEvent::Kind::Break, {}, false, false, false, marker};
      state->capture.send(end);
      EXPECT_TRUE(recorder->waitForKey(render(CaptureMessage{end})));
    }
    auto entries = recorder->keyEntries();
    std::erase_if(entries, [&](const std::string& entry) {
      for (std::uint32_t sent = kFirstMarker; sent <= marker; ++sent) {
        if (entry == "break " + std::to_string(sent)) return true;
      }
      return false;
    });
    return joined(entries);
  }

  template <class Predicate>
  static bool eventually(Predicate predicate) {
    for (int i = 0; i < 500; ++i) {
      if (predicate()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return predicate();
  }

  static constexpr std::uint32_t kFirstMarker = 4'000'000'000u;
  std::uint32_t markersSent_ = 0;

  tastora::testing::TempDir dir{"capture"};
  std::shared_ptr<tastora::testing::EventLog> log = std::make_shared<tastora::testing::EventLog>();
  tastora::testing::FakeShell shell{log};
  std::shared_ptr<sim::SimulatedPlatform> sim = std::make_shared<sim::SimulatedPlatform>();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<RecordingLauncher> launcher =
      std::make_shared<RecordingLauncher>(makeCaptureLauncher(sim), recorder);
  std::unique_ptr<Service> service;
};

inline sim::SimElement field(std::string program = "C:\\Windows\\notepad.exe") {
  sim::SimElement element;
  element.program = std::move(program);
  return element;
}

}  // namespace tastora::capture::testing
