#pragma once

// A recording shell and a capture launcher with real threads, so that tests drive the service
// through the same seams as the Qt shell and the capture module.

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tastora/capture.hpp"
#include "tastora/capture_shared.hpp"
#include "tastora/config.hpp"
#include "tastora/shell_port.hpp"

namespace tastora::testing {

// A compact log of what the service did, in order, shared by the fake shell and launcher.
class EventLog {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    probeLocked();
    entries_.push_back(std::move(entry));
  }

  // Before each entry the log notes "save" when the file changed and "shared" when the shared
  // record changed since the previous entry; that places both steps between shell calls.
  void watch(std::filesystem::path file, std::shared_ptr<CaptureShared> shared) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    shared_ = std::move(shared);
    fileText_ = readFile();
    sharedText_ = sharedSnapshot();
  }

  std::string joined() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& entry : entries_) out += (out.empty() ? "" : ", ") + entry;
    return out;
  }

  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    fileText_ = readFile();
    sharedText_ = sharedSnapshot();
  }

 private:
  std::string readFile() const {
    if (file_.empty()) return {};
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string sharedSnapshot() const {
    if (!shared_) return {};
    std::string out = std::to_string(shared_->consent.load()) +
                      std::to_string(shared_->paused.load()) +
                      std::to_string(static_cast<int>(shared_->hintMode()));
    for (const auto& name : shared_->excluded()) out += "|" + name;
    return out;
  }

  void probeLocked() {
    if (file_.empty()) return;
    if (auto text = readFile(); text != fileText_) {
      fileText_ = std::move(text);
      entries_.push_back("save");
    }
    if (auto text = sharedSnapshot(); text != sharedText_) {
      sharedText_ = std::move(text);
      entries_.push_back("shared");
    }
  }

  std::mutex mutex_;
  std::vector<std::string> entries_;
  std::filesystem::path file_;
  std::shared_ptr<CaptureShared> shared_;
  std::string fileText_;
  std::string sharedText_;
};

class FakeShell final : public ShellPort {
 public:
  explicit FakeShell(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}

  // Set up before the service runs.
  std::optional<std::filesystem::path> configDir;
  MaybeError autostartError;
  MaybeError autostartRefused;
  MaybeError trayError;
  MaybeError overlayCreateError;
  MaybeError overlayHandleError;
  bool logKeys = true;

  void emitEvent(std::string_view window, std::string_view event,
                 std::string_view payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::string(window) + " " + std::string(event) + " " +
                        std::string(payload));
    }
    if (event != "alltag-key" || logKeys) log_->add("emit " + std::string(event));
  }
  bool hasWindow(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return label == "main" || (label == "overlay" && overlays_ > 0);
  }
  void showWindow(std::string_view label) override { log_->add("show " + std::string(label)); }
  void hideWindow(std::string_view label) override { log_->add("hide " + std::string(label)); }
  void unminimizeWindow(std::string_view label) override {
    log_->add("unminimize " + std::string(label));
  }
  void focusWindow(std::string_view label) override { log_->add("focus " + std::string(label)); }
  void placeWindow(std::string_view label, int x, int y, int w, int h) override {
    log_->add("place " + std::string(label) + " " + std::to_string(x) + "," + std::to_string(y) +
              " " + std::to_string(w) + "x" + std::to_string(h));
  }
  MaybeError createOverlayWindow(const OverlayWindowSpec& spec) override {
    if (overlayCreateError) return overlayCreateError;
    std::lock_guard lock(mutex_);
    ++createCalls_;
    if (overlays_ > 0) return std::nullopt;  // one window per label, as the shell promises
    ++overlays_;
    overlaySpec_ = spec;
    return std::nullopt;
  }
  void setIgnoreMouse(std::string_view) override {}
  Result<std::uintptr_t> nativeHandle(std::string_view) override {
    if (overlayHandleError) return Failure{*overlayHandleError};
    return std::uintptr_t{0x1234};
  }
  std::optional<std::filesystem::path> configDirectory() override { return configDir; }
  MaybeError autostartRefusal() override { return autostartRefused; }
  MaybeError setAutostart(bool enabled) override {
    log_->add(enabled ? "autostart on" : "autostart off");
    return autostartError;
  }
  void exit(int code) override { log_->add("exit " + std::to_string(code)); }
  MaybeError buildTray(const TrayMenu& menu) override {
    if (trayError) return trayError;
    std::lock_guard lock(mutex_);
    for (const auto& entry : menu.entries) {
      if (entry.separator) continue;
      texts_[entry.id] = entry.text;
      enabled_[entry.id] = entry.enabled;
    }
    return std::nullopt;
  }
  void setTrayItemText(std::string_view id, std::string_view text) override {
    {
      std::lock_guard lock(mutex_);
      texts_[std::string(id)] = std::string(text);
    }
    // The pause and hints items are always relabelled together; one entry keeps the log short.
    if (id == "pause") log_->add("relabel");
    if (id == "exclude") log_->add("exclude text");
  }
  void setTrayItemEnabled(std::string_view id, bool enabled) override {
    std::lock_guard lock(mutex_);
    enabled_[std::string(id)] = enabled;
  }

  std::string text(const std::string& id) {
    std::lock_guard lock(mutex_);
    return texts_[id];
  }
  bool enabled(const std::string& id) {
    std::lock_guard lock(mutex_);
    return enabled_[id];
  }
  int overlaysCreated() {
    std::lock_guard lock(mutex_);
    return overlays_;
  }
  int overlayCreateCalls() {
    std::lock_guard lock(mutex_);
    return createCalls_;
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::shared_ptr<EventLog> log_;
  std::mutex mutex_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, bool> enabled_;
  std::vector<std::string> events_;
  int overlays_ = 0;
  int createCalls_ = 0;
  OverlayWindowSpec overlaySpec_;
};

// Starts real threads like the capture module: a forwarding thread, a focus watcher that counts
// wake signals, and a hook thread that answers the handshake as configured.
class FakeLauncher final : public CaptureLauncher {
 public:
  enum class Answer { ThreadId, Error, EndWithoutAnswer, Late };

  explicit FakeLauncher(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  ~FakeLauncher() override { shutdown(); }

  // Ends and joins every thread this launcher started. Call it from the test thread after the
  // service is gone, so that no capture thread is left holding the service's state.
  void shutdown() {
    clearHookSlot();
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      for (auto& hook : hooks_) hook->quit();
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }

  // Set: the capture cannot run in this session, for this reason.
  std::string unavailable;
  std::string platformName() override {
    return unavailable.empty() ? CaptureLauncher::platformName() : "unavailable";
  }
  std::string unavailableReason() override { return unavailable; }

  // Set up before a launch.
  Answer answer = Answer::ThreadId;
  std::string errorText =
      "Der Tastatur-Hook konnte nicht eingerichtet werden. (Zugriff verweigert)";
  MaybeError launchError;
  std::string routeName;  // what route() answers

  std::string route() override { return routeName; }

  Result<LaunchedCapture> launchCapture(std::shared_ptr<CaptureShared> shared,
                                        std::shared_ptr<CaptureSink> sink, bool) override {
    log_->add("start");
    if (launchError) return Failure{*launchError};
    auto [captureSender, captureReceiver] = makeChannel<CaptureMessage>();
    auto [wakeSender, wakeReceiver] = makeChannel<WakeSignal>();
    auto [handshakeSender, handshakeReceiver] = makeChannel<HandshakeAnswer>();
    auto hook = std::make_shared<Hook>();

    std::lock_guard lock(mutex_);
    ++launches_;
    captureSender_ = captureSender;
    wakeSender_ = wakeSender;
    sink_ = sink;
    shared_ = shared;
    hooks_.push_back(hook);
    threads_.emplace_back(forwardCaptureMessages, std::move(captureReceiver), sink);
    threads_.emplace_back([this, wake = std::move(wakeReceiver)]() mutable {
      while (wake.recv()) {
        std::lock_guard lock(mutex_);
        ++wakes_;
      }
    });
    const Answer mode = answer;
    const std::string error = errorText;
    const auto id = static_cast<std::uint32_t>(1000 + launches_);
    threads_.emplace_back([hook, mode, error, id, sender = std::move(handshakeSender)]() mutable {
      switch (mode) {
        case Answer::ThreadId:
          if (sender.send(id)) hook->waitForQuit();
          break;
        case Answer::Error:
          sender.send(error);
          break;
        case Answer::EndWithoutAnswer:
          break;
        case Answer::Late:
          // Answers only after the starter gave up, finds nobody listening and ends.
          hook->waitForQuitFor(std::chrono::milliseconds(300));
          sender.send(id);
          break;
      }
      sender.reset();
      hook->finish();
    });
    return LaunchedCapture{std::make_unique<HookHandle>(hook, log_), std::move(handshakeReceiver),
                           std::move(wakeSender)};
  }

  void clearHookSlot() override {
    Sender<CaptureMessage> capture;
    Sender<WakeSignal> wake;
    std::lock_guard lock(mutex_);
    capture = std::move(captureSender_);
    wake = std::move(wakeSender_);
  }

  // What a hook procedure does: hand a message to the current capture run, if any.
  bool send(CaptureMessage message) {
    Sender<CaptureMessage> sender;
    {
      std::lock_guard lock(mutex_);
      sender = captureSender_;
    }
    return sender.send(message);
  }

  std::shared_ptr<CaptureSink> sink() {
    std::lock_guard lock(mutex_);
    return sink_;
  }
  std::shared_ptr<CaptureShared> shared() {
    std::lock_guard lock(mutex_);
    return shared_;
  }
  int launches() {
    std::lock_guard lock(mutex_);
    return launches_;
  }
  int wakes() {
    std::lock_guard lock(mutex_);
    return wakes_;
  }
  // Hook threads that have not ended; each one left behind would hook the desktop for good.
  int liveHooks() {
    std::lock_guard lock(mutex_);
    int live = 0;
    for (const auto& hook : hooks_) {
      std::lock_guard hookLock(hook->mutex);
      live += hook->done ? 0 : 1;
    }
    return live;
  }

 private:
  struct Hook {
    std::mutex mutex;
    std::condition_variable changed;
    bool quitRequested = false;
    bool done = false;

    void waitForQuit() {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return quitRequested; });
    }
    void waitForQuitFor(std::chrono::milliseconds timeout) {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, timeout, [&] { return quitRequested; });
    }
    void quit() {
      std::lock_guard lock(mutex);
      quitRequested = true;
      changed.notify_all();
    }
    void finish() {
      std::lock_guard lock(mutex);
      done = true;
      changed.notify_all();
    }
    void waitDone() {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return done; });
    }
  };

  class HookHandle final : public HookThread {
   public:
    HookHandle(std::shared_ptr<Hook> hook, std::shared_ptr<EventLog> log)
        : hook_(std::move(hook)), log_(std::move(log)) {}
    void postQuit(std::uint32_t) override {
      log_->add("stop");
      hook_->quit();
    }
    void join() override { hook_->waitDone(); }

   private:
    std::shared_ptr<Hook> hook_;
    std::shared_ptr<EventLog> log_;
  };

  std::shared_ptr<EventLog> log_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<std::shared_ptr<Hook>> hooks_;
  Sender<CaptureMessage> captureSender_;
  Sender<WakeSignal> wakeSender_;
  std::shared_ptr<CaptureSink> sink_;
  std::shared_ptr<CaptureShared> shared_;
  int launches_ = 0;
  int wakes_ = 0;
};

// A fresh folder under a per-binary temporary root, removed with the object.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string readText(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

}  // namespace tastora::testing
