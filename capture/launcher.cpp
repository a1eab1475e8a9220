#include "tastora/capture/launcher.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include "tastora/capture/focus_watcher.hpp"

namespace tastora::capture {

namespace {

std::atomic<int> liveThreads{0};

// The hook thread as the service holds it. Dropping it without a join leaves a thread that has
// not answered to itself: it ends on its own once it finds nobody listening.
class StdHookThread final : public HookThread {
 public:
  StdHookThread(std::thread thread, std::shared_ptr<CapturePlatform> platform)
      : thread_(std::move(thread)), platform_(std::move(platform)) {}
  ~StdHookThread() override {
    if (thread_.joinable()) thread_.detach();
  }
  void postQuit(std::uint32_t threadId) override { platform_->postQuit(threadId); }
  void join() override {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  std::thread thread_;
  std::shared_ptr<CapturePlatform> platform_;
};

class CoreLauncher final : public CaptureLauncher {
 public:
  explicit CoreLauncher(std::shared_ptr<CapturePlatform> platform)
      : platform_(std::move(platform)) {}

  ~CoreLauncher() override {
    clearHookSlot();
    std::vector<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& worker : workers) {
      // The last holder of the service state may be a capture thread itself.
      if (worker.thread.get_id() == std::this_thread::get_id()) {
        worker.thread.detach();
      } else {
        worker.thread.join();
      }
    }
  }

  Result<LaunchedCapture> launchCapture(std::shared_ptr<CaptureShared> shared,
                                        std::shared_ptr<CaptureSink> sink, bool capsLock) override {
    reapEndedWorkers();
    auto [captureSender, captureReceiver] = makeChannel<CaptureMessage>();
    auto [wakeSender, wakeReceiver] = makeChannel<WakeSignal>();
    Sender<WakeSignal> starterWake = wakeSender;
    auto state = std::make_shared<HookState>(std::move(captureSender), std::move(wakeSender),
                                             shared, capsLock);
    auto gate = state->gate;
    {
      std::lock_guard lock(mutex_);
      launched_ = state;
    }
    hookSlot().replace(std::move(state));
    auto [handshakeSender, handshakeReceiver] = makeChannel<HandshakeAnswer>();

    // std::function wants copyable callables; the channel ends are moved in through a box.
    auto forwarding = std::make_shared<Receiver<CaptureMessage>>(std::move(captureReceiver));
    auto started = startWorker("alltag-weitergabe", [forwarding, sink] {
      forwardCaptureMessages(std::move(*forwarding), sink);
    });
    if (started) return Failure{*started};

    auto watching = std::make_shared<Receiver<WakeSignal>>(std::move(wakeReceiver));
    started = startWorker("alltag-fokus", [watching, shared, sink, gate, platform = platform_] {
      runFocusWatcher(std::move(*watching), shared, sink, *platform, gate);
    });
    if (started) return Failure{*started};

    auto answering = std::make_shared<Sender<HandshakeAnswer>>(std::move(handshakeSender));
    auto hook = startCounted("alltag-hook", [answering, platform = platform_] {
      Sender<HandshakeAnswer> handshake = std::move(*answering);
      const auto hooks = platform->openHooks();
      if (!hooks) return;  // ends without an answer; the starter reports that
      runHookThread(*hooks, std::move(handshake),
                    [&platform](std::string_view line) { platform->diagnostic(line); });
    });
    if (!hook) return Failure{hook.error()};
    return LaunchedCapture{std::make_unique<StdHookThread>(std::move(hook.value()), platform_),
                           std::move(handshakeReceiver), std::move(starterWake)};
  }

  void clearHookSlot() override {
    // Clears only a state of this launcher's own making; another launcher's run is not ours.
    std::shared_ptr<HookState> ours;
    {
      std::lock_guard lock(mutex_);
      ours = launched_.lock();
      launched_.reset();
    }
    if (ours && hookSlot().current() == ours) hookSlot().clear();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };

  // Starts a thread that counts itself among the live capture threads while it runs.
  Result<std::thread> startCounted(std::string_view name, std::function<void()> body,
                                   const std::shared_ptr<std::atomic<bool>>& ended = nullptr) {
    liveThreads.fetch_add(1);
    auto thread =
        platform_->startThread(name, [body = std::move(body), ended, name = std::string(name)] {
          nameCurrentThread(name);
          body();
          if (ended) ended->store(true);
          liveThreads.fetch_sub(1);
        });
    if (!thread) liveThreads.fetch_sub(1);
    return thread;
  }

  MaybeError startWorker(std::string_view name, std::function<void()> body) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto thread = startCounted(name, std::move(body), ended);
    if (!thread) return thread.error();
    std::lock_guard lock(mutex_);
    workers_.push_back(Worker{std::move(thread.value()), std::move(ended)});
    return std::nullopt;
  }

  void reapEndedWorkers() {
    std::vector<Worker> ended;
    {
      std::lock_guard lock(mutex_);
      for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->ended->load()) {
          ended.push_back(std::move(*it));
          it = workers_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& worker : ended) worker.thread.join();
  }

  const std::shared_ptr<CapturePlatform> platform_;
  std::mutex mutex_;
  std::vector<Worker> workers_;        // guarded by mutex_
  std::weak_ptr<HookState> launched_;  // guarded by mutex_
};

// Stands in where no capture module runs: every start is refused with a plain reason.
class UnavailableCaptureLauncher final : public CaptureLauncher {
 public:
  Result<LaunchedCapture> launchCapture(std::shared_ptr<CaptureShared>,
                                        std::shared_ptr<CaptureSink>, bool) override {
    return Failure{"Der Alltagsmodus ist auf diesem System nicht verfügbar."};
  }
  void clearHookSlot() override {}
};

}  // namespace

Result<std::thread> CapturePlatform::startThread(std::string_view, std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return Failure{error.code().message()};
  }
}

std::chrono::steady_clock::time_point CapturePlatform::now() const {
  return std::chrono::steady_clock::now();
}

void CapturePlatform::diagnostic(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

std::shared_ptr<CaptureLauncher> makeCaptureLauncher(std::shared_ptr<CapturePlatform> platform) {
  return std::make_shared<CoreLauncher>(std::move(platform));
}

int liveCaptureThreads() { return liveThreads.load(); }

std::shared_ptr<CaptureLauncher> makeUnavailableCaptureLauncher() {
  return std::make_shared<UnavailableCaptureLauncher>();
}

}  // namespace tastora::capture
