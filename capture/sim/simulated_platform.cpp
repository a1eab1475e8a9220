#include "sim/simulated_platform.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace tastora::capture::sim {

namespace {

constexpr std::string_view kOwnProgram = "C:\\Programme\\Tastora\\tastora.exe";

// The element as the focus watcher holds it: reads go to the scene while the element still has
// the focus, so a caret that moves during a hint is seen moving.
class SimFocused final : public FocusedElement {
 public:
  SimFocused(std::weak_ptr<SimulatedPlatform> platform, SimElement element, std::uint64_t identity)
      : platform_(std::move(platform)), snapshot_(std::move(element)), identity_(identity) {}

  std::uint64_t identity() const { return identity_; }
  bool fails(unsigned read) const { return (current().failing & read) != 0; }

  std::optional<ElementKind> kind() override {
    if (fails(kReadKind)) return std::nullopt;
    return current().kind;
  }
  std::optional<bool> isPassword() override {
    if (fails(kReadPassword)) return std::nullopt;
    return current().password;
  }
  std::optional<bool> isEnabled() override {
    if (fails(kReadEnabled)) return std::nullopt;
    return current().enabled;
  }
  ReadOnly readOnly() override {
    if (fails(kReadReadOnly)) return ReadOnly::ReadFailed;
    return current().readOnly;
  }
  std::optional<std::uint32_t> processId() override {
    if (fails(kReadProcessId)) return std::nullopt;
    const SimElement element = current();
    if (element.ownProcess) return SimulatedPlatform::kOwnProcessId;
    // A process whose path cannot be read gets an id of its own beside the readable ones.
    const auto hash = std::hash<std::string>{}(element.program);
    return static_cast<std::uint32_t>(10000 + hash % 100000) * 2 +
           ((element.failing & kReadProcessPath) != 0 ? 1 : 0);
  }
  std::optional<Rect> boundingRectangle() override {
    if (fails(kReadRect)) return std::nullopt;
    return current().rect;
  }
  std::optional<std::vector<double>> caretRangeRectangles() override {
    if (fails(kReadCaret)) return std::nullopt;
    return current().caretRange;
  }
  std::optional<std::vector<double>> caretCharacterRectangles() override {
    if (fails(kReadCaret)) return std::nullopt;
    return current().caretCharacter;
  }

 private:
  SimElement current() const {
    if (auto platform = platform_.lock()) {
      const auto scene = platform->scene();
      if (scene.identity == identity_ && scene.element) return *scene.element;
    }
    return snapshot_;
  }

  std::weak_ptr<SimulatedPlatform> platform_;
  SimElement snapshot_;
  std::uint64_t identity_;
};

class SimFocusSession final : public FocusSession {
 public:
  explicit SimFocusSession(std::shared_ptr<SimulatedPlatform> platform)
      : platform_(std::move(platform)) {}

  std::shared_ptr<FocusedElement> focusedElement() override {
    platform_->noteExamination();
    if (const auto takes = platform_->faults().examinationTakes; takes.count() > 0) {
      std::this_thread::sleep_for(takes);
    }
    const auto scene = platform_->scene();
    if (!scene.element) return nullptr;
    const SimElement& element = *scene.element;
    if (!element.ownProcess) {
      std::lock_guard lock(mutex_);
      const auto id = SimFocused(platform_, element, 0).processId();
      if (id) paths_[*id] = (element.failing & kReadProcessPath) != 0 ? "" : element.program;
    }
    return std::make_shared<SimFocused>(platform_, element, scene.identity);
  }

  bool sameElement(FocusedElement& a, FocusedElement& b) override {
    auto& first = static_cast<SimFocused&>(a);
    auto& second = static_cast<SimFocused&>(b);
    if (first.fails(kReadCompare) || second.fails(kReadCompare)) return false;
    return first.identity() == second.identity();
  }

  std::string processPath(std::uint32_t processId) override {
    if (processId == SimulatedPlatform::kOwnProcessId) return std::string(kOwnProgram);
    std::lock_guard lock(mutex_);
    const auto found = paths_.find(processId);
    return found == paths_.end() ? std::string() : found->second;
  }

  std::uint32_t ownProcessId() override { return SimulatedPlatform::kOwnProcessId; }

  std::optional<Rect> systemCaret() override { return platform_->scene().systemCaret; }

  Monitor monitorNear(Point point) override {
    const auto monitors = platform_->scene().monitors;
    const SimMonitor* nearest = nullptr;
    std::int64_t best = 0;
    for (const auto& monitor : monitors) {
      const std::int64_t dx = point.x < monitor.bounds.left     ? monitor.bounds.left - point.x
                              : point.x >= monitor.bounds.right ? point.x - monitor.bounds.right + 1
                                                                : 0;
      const std::int64_t dy = point.y < monitor.bounds.top ? monitor.bounds.top - point.y
                              : point.y >= monitor.bounds.bottom
                                  ? point.y - monitor.bounds.bottom + 1
                                  : 0;
      const std::int64_t distance = dx * dx + dy * dy;
      if (!nearest || distance < best) {
        nearest = &monitor;
        best = distance;
      }
    }
    if (!nearest) return {};
    return Monitor{nearest->workArea, nearest->dpi};
  }

 private:
  std::shared_ptr<SimulatedPlatform> platform_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::string> paths_;  // guarded by mutex_
};

class SimHooks final : public HookInstaller {
 public:
  explicit SimHooks(std::shared_ptr<SimulatedPlatform> platform)
      : platform_(std::move(platform)),
        faults_(platform_->faults()),
        id_(platform_->nextThreadId()),
        queue_(std::make_shared<SimulatedPlatform::Queue>()) {
    platform_->registerQueue(id_, queue_);
  }
  ~SimHooks() override { platform_->unregisterQueue(id_); }

  std::optional<std::string> installKeyboardHook() override {
    if (faults_.keyboardHook) return faults_.keyboardHook;
    return set(&SimulatedPlatform::Queue::keyboard, "keyboard", true), std::nullopt;
  }
  std::optional<std::string> installMouseHook() override {
    if (faults_.mouseHook) return faults_.mouseHook;
    return set(&SimulatedPlatform::Queue::mouse, "mouse", true), std::nullopt;
  }
  bool installFocusEventHook() override {
    if (faults_.focusEventHook) return false;
    set(&SimulatedPlatform::Queue::focus, "focus", true);
    return true;
  }
  bool installForegroundEventHook() override {
    if (faults_.foregroundEventHook) return false;
    set(&SimulatedPlatform::Queue::foreground, "foreground", true);
    return true;
  }
  void removeKeyboardHook() override {
    set(&SimulatedPlatform::Queue::keyboard, "keyboard", false);
  }
  void removeMouseHook() override { set(&SimulatedPlatform::Queue::mouse, "mouse", false); }
  void removeFocusEventHook() override { set(&SimulatedPlatform::Queue::focus, "focus", false); }
  void removeForegroundEventHook() override {
    set(&SimulatedPlatform::Queue::foreground, "foreground", false);
  }
  std::uint32_t threadId() override { return id_; }

  void runMessageLoop() override {
    std::unique_lock lock(queue_->mutex);
    while (true) {
      queue_->changed.wait(lock, [&] { return !queue_->events.empty() || queue_->quit; });
      if (queue_->events.empty()) break;
      auto event = std::move(queue_->events.front());
      queue_->events.pop_front();
      lock.unlock();
      event.run();
      lock.lock();
    }
  }

 private:
  void set(bool SimulatedPlatform::Queue::*flag, std::string_view name, bool installed) {
    {
      std::lock_guard lock(queue_->mutex);
      queue_.get()->*flag = installed;
    }
    platform_->hookChanged(name, installed);
  }

  std::shared_ptr<SimulatedPlatform> platform_;
  const SimFaults faults_;
  const std::uint32_t id_;
  std::shared_ptr<SimulatedPlatform::Queue> queue_;
};

RawKeyEvent rawKey(std::string_view name, std::uint32_t t, std::uint32_t extraFlags) {
  const auto index = keyIndexByName(name).value_or(0);
  return RawKeyEvent{static_cast<std::uint32_t>(index & 0xFF),
                     (index >= kExtended ? kFlagExtended : 0u) | extraFlags, t};
}

}  // namespace

SimulatedPlatform::SimulatedPlatform() {
  scene_.monitors.push_back(SimMonitor{{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 96.0});
}

void SimulatedPlatform::setFaults(SimFaults faults) {
  std::lock_guard lock(mutex_);
  faults_ = std::move(faults);
}

void SimulatedPlatform::setMonitors(std::vector<SimMonitor> monitors) {
  std::lock_guard lock(mutex_);
  scene_.monitors = std::move(monitors);
}

void SimulatedPlatform::setSystemCaret(std::optional<Rect> caret) {
  std::lock_guard lock(mutex_);
  scene_.systemCaret = caret;
}

void SimulatedPlatform::advanceClock(std::chrono::milliseconds by) {
  std::lock_guard lock(mutex_);
  clockOffset_ += by;
}

void SimulatedPlatform::post(Hook hook, const std::function<void()>& delivery) {
  std::lock_guard lock(mutex_);
  for (auto& [id, queue] : queues_) {
    std::lock_guard queueLock(queue->mutex);
    const bool installed = hook == Hook::Keyboard ? queue->keyboard
                           : hook == Hook::Mouse  ? queue->mouse
                           : hook == Hook::Focus  ? queue->focus
                                                  : queue->foreground;
    if (!installed) continue;
    queue->events.push_back({delivery, false});
    queue->changed.notify_all();
  }
}

void SimulatedPlatform::keyEvent(KeyDirection direction, RawKeyEvent event) {
  post(Hook::Keyboard, [direction, event] { onKeyboardEvent(direction, event); });
}

void SimulatedPlatform::keyDown(std::string_view name, std::uint32_t t, std::uint32_t extraFlags) {
  keyEvent(KeyDirection::Down, rawKey(name, t, extraFlags));
}

void SimulatedPlatform::keyUp(std::string_view name, std::uint32_t t, std::uint32_t extraFlags) {
  keyEvent(KeyDirection::Up, rawKey(name, t, extraFlags));
}

void SimulatedPlatform::mouseDown(Button button, std::uint32_t t) {
  // The X buttons, like wheel and movement, do not end a typing sequence.
  if (button == Button::X1) {
    post(Hook::Mouse, [] {});
    return;
  }
  post(Hook::Mouse, [t] { onMouseButtonDown(t); });
}

void SimulatedPlatform::mouseUp(Button, std::uint32_t) {
  post(Hook::Mouse, [] {});
}

void SimulatedPlatform::focusEvent(std::uint32_t t) {
  post(Hook::Focus, [t] { onWindowEvent(t); });
}

void SimulatedPlatform::foregroundEvent(std::uint32_t t) {
  post(Hook::Foreground, [t] { onWindowEvent(t); });
}

void SimulatedPlatform::focus(std::optional<SimElement> element, std::uint32_t t) {
  focusWithoutEvent(std::move(element));
  focusEvent(t);
}

void SimulatedPlatform::focusWithoutEvent(std::optional<SimElement> element) {
  std::lock_guard lock(mutex_);
  scene_.element = std::move(element);
  ++scene_.identity;
}

void SimulatedPlatform::updateFocused(const SimElement& element) {
  std::lock_guard lock(mutex_);
  scene_.element = element;
}

void SimulatedPlatform::settle() {
  struct Latch {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t pending = 0;
  };
  auto latch = std::make_shared<Latch>();
  std::vector<std::shared_ptr<Queue>> queues;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, queue] : queues_) queues.push_back(queue);
  }
  latch->pending = queues.size();
  for (auto& queue : queues) {
    std::lock_guard queueLock(queue->mutex);
    auto release = [latch] {
      std::lock_guard latchLock(latch->mutex);
      --latch->pending;
      latch->done.notify_all();
    };
    if (queue->quit) {
      release();
    } else {
      queue->events.push_back({release, true});
      queue->changed.notify_all();
    }
  }
  std::unique_lock latchLock(latch->mutex);
  // A hook thread that tears down before reaching the marker releases it on its way out.
  latch->done.wait_for(latchLock, std::chrono::seconds(5), [&] { return latch->pending == 0; });
}

std::string SimulatedPlatform::installedHooks() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& hook : installed_) out += (out.empty() ? "" : " ") + hook;
  return out;
}

std::vector<std::string> SimulatedPlatform::diagnostics() const {
  std::lock_guard lock(mutex_);
  return diagnostics_;
}

int SimulatedPlatform::focusSessionsOpened() const {
  std::lock_guard lock(mutex_);
  return focusSessions_;
}

std::unique_ptr<HookInstaller> SimulatedPlatform::openHooks() {
  const SimFaults current = faults();
  if (current.answer == HookAnswer::EndWithoutAnswer) return nullptr;
  if (current.answer == HookAnswer::Late) std::this_thread::sleep_for(current.lateBy);
  return std::make_unique<SimHooks>(shared_from_this());
}

void SimulatedPlatform::postQuit(std::uint32_t threadId) {
  std::lock_guard lock(mutex_);
  const auto found = queues_.find(threadId);
  if (found == queues_.end()) return;
  std::lock_guard queueLock(found->second->mutex);
  found->second->quit = true;
  found->second->changed.notify_all();
}

std::unique_ptr<FocusSession> SimulatedPlatform::openFocusSession() {
  noteFocusSession();
  if (faults().automationMissing) return nullptr;
  return std::make_unique<SimFocusSession>(shared_from_this());
}

Result<std::thread> SimulatedPlatform::startThread(std::string_view name,
                                                   std::function<void()> body) {
  if (faults().refuseThread == name) return Failure{std::generic_category().message(EAGAIN)};
  return CapturePlatform::startThread(name, std::move(body));
}

std::chrono::steady_clock::time_point SimulatedPlatform::now() const {
  std::lock_guard lock(mutex_);
  return std::chrono::steady_clock::now() + clockOffset_;
}

void SimulatedPlatform::echoDiagnostics(bool echo) {
  std::lock_guard lock(mutex_);
  echo_ = echo;
}

void SimulatedPlatform::diagnostic(std::string_view line) {
  bool echo = false;
  {
    std::lock_guard lock(mutex_);
    diagnostics_.emplace_back(line);
    echo = echo_;
  }
  if (echo) CapturePlatform::diagnostic(line);
}

SimulatedPlatform::Scene SimulatedPlatform::scene() const {
  std::lock_guard lock(mutex_);
  return scene_;
}

SimFaults SimulatedPlatform::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

void SimulatedPlatform::hookChanged(std::string_view hook, bool installed) {
  std::lock_guard lock(mutex_);
  if (installed) {
    installed_.emplace_back(hook);
  } else if (auto found = std::find(installed_.begin(), installed_.end(), hook);
             found != installed_.end()) {
    installed_.erase(found);
  }
}

void SimulatedPlatform::registerQueue(std::uint32_t threadId, std::shared_ptr<Queue> queue) {
  std::lock_guard lock(mutex_);
  queues_[threadId] = std::move(queue);
}

void SimulatedPlatform::unregisterQueue(std::uint32_t threadId) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard lock(mutex_);
    const auto found = queues_.find(threadId);
    if (found == queues_.end()) return;
    queue = found->second;
    queues_.erase(found);
  }
  // Events still queued are never delivered; waiting settle() calls learn it here.
  std::deque<Queue::Item> left;
  {
    std::lock_guard queueLock(queue->mutex);
    left.swap(queue->events);
    queue->quit = true;
  }
  for (auto& item : left) {
    if (item.marker) item.run();
  }
}

std::uint32_t SimulatedPlatform::nextThreadId() {
  std::lock_guard lock(mutex_);
  return ++lastThreadId_;
}

int SimulatedPlatform::examinations() const {
  std::lock_guard lock(mutex_);
  return examinations_;
}

void SimulatedPlatform::noteExamination() {
  std::lock_guard lock(mutex_);
  ++examinations_;
}

void SimulatedPlatform::noteFocusSession() {
  std::lock_guard lock(mutex_);
  ++focusSessions_;
}

}  // namespace tastora::capture::sim
