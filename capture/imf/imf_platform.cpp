#include "imf_platform.hpp"

#include <atspi/atspi.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "atspi_focus.hpp"
#include "engine_link.hpp"
#include "field_answers.hpp"
#include "hint_bubble.hpp"
#include "program_path.hpp"
#include "report_protocol.hpp"
#include "report_socket.hpp"
#include "session_checks.hpp"
#include "sway_ipc.hpp"
#include "tastora/capture/hooks.hpp"
#include "tastora/capture/launcher.hpp"

namespace tastora::imf {

namespace {

using capture::ElementKind;

// The engine stamps its records with the same clock.
std::uint32_t inputClockNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000U);
}

std::string runtimeDir() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  return value ? value : "";
}

// How long a hint's placement waits for the framework's caret of a field just focused; GNOME's
// shell sends it within a few milliseconds of the field.
constexpr std::chrono::milliseconds kCaretWait{250};

// The gate is re-read this often while the socket is quiet; a pause from the page or the tray thus
// reaches the engine within this time.
constexpr int kGatePollMs = 100;

class StopRegistry {
 public:
  void add(std::uint32_t threadId, int fd) {
    std::lock_guard lock(mutex_);
    fds_[threadId] = fd;
  }
  void remove(std::uint32_t threadId) {
    std::lock_guard lock(mutex_);
    fds_.erase(threadId);
  }
  void signal(std::uint32_t threadId) {
    std::lock_guard lock(mutex_);
    if (const auto found = fds_.find(threadId); found != fds_.end()) {
      const std::uint64_t one = 1;
      (void)!write(found->second, &one, sizeof one);
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, int> fds_;
};

// The engine's connection on the hook thread.
class EngineConnection {
 public:
  explicit EngineConnection(EngineLink& link) : link_(link) {}
  ~EngineConnection() { drop(); }

  void take(UniqueFd fd) {
    // The newest engine is the one the framework made active; an older one is left behind.
    drop();
    fd_ = std::move(fd);
    reader_ = RecordReader{};
    gateSent_.reset();
    link_.connected(true);
  }

  [[nodiscard]] int fd() const { return fd_.get(); }

  // Reads what is there and delivers it; false when the engine went away or broke the protocol.
  bool readAvailable() {
    std::array<std::uint8_t, 4096> buffer{};
    while (true) {
      const ssize_t got = recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got > 0) {
        reader_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
        while (auto record = reader_.next()) deliverRecord(*record, link_);
        if (reader_.broken()) return false;
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
      return false;
    }
  }

  // Tells the engine the gate when it changed, and passes on queued hints.
  bool sendPending(bool gateOpen) {
    std::string out;
    if (gateSent_ != gateOpen) {
      if (gateOpen) forgetPressedKeys();
      encode(Gate{gateOpen}, out);
      gateSent_ = gateOpen;
    }
    for (const auto& record : link_.takeQueued()) encode(record, out);
    return out.empty() || sendAll(out);
  }

  void drop() {
    if (!fd_.valid()) return;
    fd_.reset();
    link_.connected(false);
  }

 private:
  bool sendAll(const std::string& bytes) {
    // A few dozen bytes into an empty socket buffer; an engine that lets its buffer fill up is
    // stuck and is dropped rather than waited for.
    const ssize_t sent = send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(bytes.size());
  }

  EngineLink& link_;
  UniqueFd fd_;
  RecordReader reader_;
  std::optional<bool> gateSent_;
};

bool gateOpenNow() {
  const auto state = capture::hookSlot().current();
  return state && state->shared->consent.load() && !state->shared->paused.load();
}

class ImfHooks final : public capture::HookInstaller {
 public:
  explicit ImfHooks(StopRegistry& stops)
      : stops_(stops),
        threadId_(static_cast<std::uint32_t>(gettid())),
        stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    stops_.add(threadId_, stopFd_.get());
    engineLink().setWakeFd(wakeFd_.get());
  }
  ~ImfHooks() override {
    engineLink().setWakeFd(-1);
    stops_.remove(threadId_);
  }

  std::optional<std::string> installKeyboardHook() override {
    auto listening = listenReportSocket(runtimeDir());
    if (!listening) return listening.error();
    listening_ = std::move(listening).value();
    return std::nullopt;
  }
  // Clicks reach the program only as the engine's resets of the field.
  std::optional<std::string> installMouseHook() override { return std::nullopt; }
  bool installFocusEventHook() override { return listening_.valid(); }
  bool installForegroundEventHook() override { return listening_.valid(); }
  void removeKeyboardHook() override {
    if (listening_.valid()) unlink(reportSocketPath(runtimeDir()).c_str());
    listening_.reset();
  }
  void removeMouseHook() override {}
  void removeFocusEventHook() override {}
  void removeForegroundEventHook() override {}
  std::uint32_t threadId() override { return threadId_; }

  void runMessageLoop() override {
    EngineConnection engine(engineLink());
    while (true) {
      std::array<pollfd, 4> fds{{{stopFd_.get(), POLLIN, 0},
                                 {wakeFd_.get(), POLLIN, 0},
                                 {listening_.get(), POLLIN, 0},
                                 {engine.fd(), POLLIN, 0}}};
      const int ready = poll(fds.data(), engine.fd() >= 0 ? 4 : 3, kGatePollMs);
      if (ready < 0 && errno != EINTR) return;
      if (fds[0].revents != 0) return;
      if (fds[1].revents != 0) {
        std::uint64_t count = 0;
        (void)!read(wakeFd_.get(), &count, sizeof count);
      }
      if (fds[2].revents != 0) {
        if (auto peer = acceptSameUser(listening_.get()); peer.valid())
          engine.take(std::move(peer));
      }
      if (engine.fd() >= 0 && fds[3].revents != 0 && !engine.readAvailable()) engine.drop();
      if (engine.fd() >= 0 && !engine.sendPending(gateOpenNow())) engine.drop();
    }
  }

 private:
  StopRegistry& stops_;
  std::uint32_t threadId_;
  UniqueFd stopFd_;
  UniqueFd wakeFd_;
  UniqueFd listening_;
};

// One examination's reading: the engine's facts and the accessibility bus's, taken together.
class ImfElement final : public capture::FocusedElement {
 public:
  ImfElement(std::shared_ptr<x11::AtspiFocus> bus, AtspiAccessible* element, BusField field,
             std::optional<std::uint32_t> pid, EngineFacts engine, std::shared_ptr<SwayIpc> sway)
      : bus_(std::move(bus)),
        element_(element),
        field_(std::move(field)),
        pid_(pid),
        engine_(std::move(engine)),
        sway_(std::move(sway)) {}
  ~ImfElement() override {
    if (element_)
      bus_->run([element = element_](x11::AtspiFocus::State&) { g_object_unref(element); });
  }

  [[nodiscard]] AtspiAccessible* accessible() const { return element_; }
  [[nodiscard]] std::uint64_t focusSerial() const { return engine_.focusSerial; }
  [[nodiscard]] bool readable() const { return field_.facts.read; }

  std::optional<ElementKind> kind() override { return fieldKind(field_); }
  std::optional<bool> isPassword() override { return fieldIsPrivate(field_, engine_); }
  std::optional<bool> isEnabled() override { return fieldIsEnabled(field_); }
  capture::ReadOnly readOnly() override { return fieldReadOnly(field_); }
  std::optional<std::uint32_t> processId() override { return pid_; }
  // The bus gives window-relative positions on Wayland, which place something only where the
  // compositor tells where the window is (sway); elsewhere they place nothing.
  std::optional<capture::Rect> boundingRectangle() override {
    return onTheDesktop([](AtspiAccessible* element) {
      return x11::readExtents(element, x11::Coordinates::Window);
    });
  }
  std::optional<std::vector<double>> caretRangeRectangles() override {
    const auto caret = onTheDesktop(
        [](AtspiAccessible* element) { return x11::readCaret(element, x11::Coordinates::Window); });
    if (!caret) return std::nullopt;
    return std::vector<double>{static_cast<double>(caret->left), static_cast<double>(caret->top),
                               static_cast<double>(caret->right - caret->left),
                               static_cast<double>(caret->bottom - caret->top)};
  }
  // The caret read above already falls back to the character before it.
  std::optional<std::vector<double>> caretCharacterRectangles() override { return std::nullopt; }

 private:
  // A window-relative rectangle of the element's, read on the bus's thread, moved to where sway
  // shows the element's window.
  template <class Read>
  std::optional<capture::Rect> onTheDesktop(Read read) {
    if (!sway_ || !element_ || !field_.facts.read) return std::nullopt;
    const auto inWindow = bus_->run([&](x11::AtspiFocus::State&) { return read(element_); });
    if (!inWindow) return std::nullopt;
    const auto window = sway_->focusedWindow();
    if (!window) return std::nullopt;
    return onDesktop(
        capture::Rect{inWindow->left, inWindow->top, inWindow->right, inWindow->bottom}, *window,
        pid_);
  }

  std::shared_ptr<x11::AtspiFocus> bus_;
  AtspiAccessible* element_;  // one reference of our own, or null
  BusField field_;
  std::optional<std::uint32_t> pid_;
  EngineFacts engine_;
  std::shared_ptr<SwayIpc> sway_;  // on sway only; used on the focus watcher's thread
};

// The caret and the element's extents as the bus gives them in the window, for the field log.
std::string whereInWindow(AtspiAccessible* element) {
  const auto text = [](const std::optional<x11::ScreenRect>& rect) {
    if (!rect) return std::string("none");
    return std::to_string(rect->left) + "," + std::to_string(rect->top) + " " +
           std::to_string(rect->right - rect->left) + "x" +
           std::to_string(rect->bottom - rect->top);
  };
  return " caret=" + text(x11::readCaret(element, x11::Coordinates::Window)) +
         " extents=" + text(x11::readExtents(element, x11::Coordinates::Window));
}

class ImfFocusSession final : public capture::FocusSession {
 public:
  ImfFocusSession(std::shared_ptr<x11::AtspiFocus> bus, std::shared_ptr<SwayIpc> sway,
                  FieldLog fieldLog)
      : bus_(std::move(bus)), sway_(std::move(sway)), fieldLog_(std::move(fieldLog)) {}

  std::shared_ptr<capture::FocusedElement> focusedElement() override {
    auto engine = engineLink().facts();
    // Keys come only through the engine: without its field nothing is typed that could count.
    if (!engine.connected || !engine.focused) return nullptr;
    struct Reading {
      AtspiAccessible* element = nullptr;
      BusField field;
      std::optional<std::uint32_t> pid;
      std::string where;  // for the field log: the caret and the extents in the window
    };
    const auto ownPid = ownProcessId();
    const bool logging = static_cast<bool>(fieldLog_);
    auto reading = bus_->run([ownPid, logging](x11::AtspiFocus::State& state) {
      Reading out;
      if (state.focused() == nullptr) return out;
      out.element = g_object_ref(state.focused());
      out.pid = x11::readProcessId(out.element);
      // The program's own fields are never counted, and asking them over the bus would only make
      // it wait for itself.
      if (out.pid && *out.pid != ownPid) {
        out.field.facts = x11::readFieldFacts(out.element);
        if (out.field.facts.read && !out.field.facts.focused) out.field.facts = x11::FieldFacts{};
        const auto toolkit = x11::readToolkit(out.element);
        out.field.toolkitName = toolkit.name;
        out.field.toolkitVersion = toolkit.version;
        if (logging) out.where = whereInWindow(out.element);
      }
      return out;
    });
    if (logging) {
      log(reading.element ? describeField(reading.field, reading.pid, engine) + reading.where
                          : "field none: no element has the bus's focus");
    }
    return std::make_shared<ImfElement>(bus_, reading.element, std::move(reading.field),
                                        reading.pid, std::move(engine), sway_);
  }

  bool sameElement(capture::FocusedElement& a, capture::FocusedElement& b) override {
    auto& left = static_cast<ImfElement&>(a);
    auto& right = static_cast<ImfElement&>(b);
    // The framework can announce a field before the accessibility bus has it focused (Fcitx 5 on
    // sway does): the field the bus can describe at last is a change, with its hint and program.
    return left.accessible() == right.accessible() && left.focusSerial() == right.focusSerial() &&
           left.readable() == right.readable();
  }

  std::string processPath(std::uint32_t processId) override {
    return x11::programPathOfProcess(processId);
  }
  std::uint32_t ownProcessId() override { return static_cast<std::uint32_t>(getpid()); }
  // The framework's caret is in the desktop's screen coordinates; the engine shows the hint there.
  // On sway the program draws the hint itself and needs a real place: the framework's caret where
  // it has one, else the element's caret from the bus.
  std::optional<capture::Rect> systemCaret() override {
    if (sway_) return engineLink().facts().caret;
    return hintAnchor(engineLink().factsOnceAnchored(kCaretWait));
  }
  capture::Monitor monitorNear(capture::Point point) override {
    if (!sway_) return {};
    return outputNear(sway_->outputs(), point);
  }

 private:
  // Each reading that differs from the one before; the watcher reads the same field many times.
  void log(std::string line) {
    if (line == lastLogged_) return;
    fieldLog_(line);
    lastLogged_ = std::move(line);
  }

  std::shared_ptr<x11::AtspiFocus> bus_;
  std::shared_ptr<SwayIpc> sway_;
  FieldLog fieldLog_;
  std::string lastLogged_;
};

class ImfPlatform final : public capture::CapturePlatform {
 public:
  explicit ImfPlatform(FieldLog fieldLog = {}) : fieldLog_(std::move(fieldLog)) {}

  std::unique_ptr<capture::HookInstaller> openHooks() override {
    return std::make_unique<ImfHooks>(stops_);
  }
  void postQuit(std::uint32_t threadId) override { stops_.signal(threadId); }
  std::unique_ptr<capture::FocusSession> openFocusSession() override {
    auto bus = x11::AtspiFocus::open([] { capture::onWindowEvent(inputClockNow()); });
    if (!bus) return nullptr;
    std::shared_ptr<SwayIpc> sway;
    if (auto path = swaySocket()) sway = std::make_shared<SwayIpc>(std::move(*path));
    return std::make_unique<ImfFocusSession>(
        std::shared_ptr<x11::AtspiFocus>(std::move(bus).value()), std::move(sway), fieldLog_);
  }

  // Whether the next capture run places its hints on sway's desktop (its IPC socket), or leaves
  // the placing to the framework (nullopt).
  void placeOnSway(std::optional<std::string> socketPath) {
    std::lock_guard lock(mutex_);
    swaySocket_ = std::move(socketPath);
  }

 private:
  std::optional<std::string> swaySocket() {
    std::lock_guard lock(mutex_);
    return swaySocket_;
  }

  StopRegistry stops_;
  FieldLog fieldLog_;
  std::mutex mutex_;
  std::optional<std::string> swaySocket_;
};

// A capture sink that shows the hint its own way and passes everything else to `inner`. The text
// waits for its first placement: a hint that cannot be placed is never shown.
class HintPresenter : public CaptureSink {
 public:
  explicit HintPresenter(std::shared_ptr<CaptureSink> inner) : inner_(std::move(inner)) {}

  void key(const AlltagKeyEvent& event) override { inner_->key(event); }
  void pausedChanged(bool paused) override { inner_->pausedChanged(paused); }
  void programChanged(std::string_view programName, bool allowed) override {
    inner_->programChanged(programName, allowed);
  }
  void showHint(std::string_view text) override {
    std::lock_guard lock(mutex_);
    pending_ = std::string(text);
  }
  void placeHint(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override {
    const capture::Rect at{x, y, x + width, y + height};
    std::optional<std::string> text;
    {
      std::lock_guard lock(mutex_);
      text = std::exchange(pending_, std::nullopt);
    }
    if (text) {
      shown(*text, at);
    } else {
      moved(at);
    }
  }
  void hideHint() override {
    {
      std::lock_guard lock(mutex_);
      pending_.reset();
    }
    hidden();
  }

 protected:
  // The hint's first placement, a later one, its end; on the focus watcher's thread.
  virtual void shown(const std::string& text, const capture::Rect& at) = 0;
  virtual void moved(const capture::Rect& at) = 0;
  virtual void hidden() = 0;

 private:
  std::shared_ptr<CaptureSink> inner_;
  std::mutex mutex_;
  std::optional<std::string> pending_;
};

// The hint as the engine's text, which the framework shows at the caret itself.
class EngineHintSink final : public HintPresenter {
 public:
  using HintPresenter::HintPresenter;

 private:
  void shown(const std::string& text, const capture::Rect&) override {
    engineLink().queueToEngine(ShowHint{text});
  }
  void moved(const capture::Rect&) override {}
  void hidden() override { engineLink().queueToEngine(HideHint{}); }
};

// The hint as the program's own bubble, moved with the caret.
class BubbleHintSink final : public HintPresenter {
 public:
  BubbleHintSink(std::shared_ptr<CaptureSink> inner, std::shared_ptr<HintBubble> bubble)
      : HintPresenter(std::move(inner)), bubble_(std::move(bubble)) {}

 private:
  void shown(const std::string& text, const capture::Rect& at) override { bubble_->show(text, at); }
  void moved(const capture::Rect& at) override { bubble_->move(at); }
  void hidden() override { bubble_->hide(); }

  std::shared_ptr<HintBubble> bubble_;
};

class ImfCaptureLauncher final : public CaptureLauncher {
 public:
  explicit ImfCaptureLauncher(FieldLog fieldLog)
      : platform_(std::make_shared<ImfPlatform>(std::move(fieldLog))),
        core_(capture::makeCaptureLauncher(platform_)) {
    // A run killed while the switch was on left it on; the user's setting comes back now.
    x11::restoreAccessibilityAfterKill();
  }

  Result<LaunchedCapture> launchCapture(std::shared_ptr<CaptureShared> shared,
                                        std::shared_ptr<CaptureSink> sink, bool) override {
    if (auto problem = imfSessionProblem()) return Failure{*problem};
    available_.store(true);
    // Qt programs report their fields only while the switch is on.
    if (x11::switchAccessibilityOn()) switchedOn_.store(true);
    // sway 1.7 draws no input-method panel: there the program draws the hint itself, placed by
    // sway's window geometry. Elsewhere the framework shows the engine's hint at the caret.
    auto swaySocket = swaySocketPath();
    auto bubble = swaySocket ? openHintBubble() : nullptr;
    platform_->placeOnSway(bubble ? std::move(swaySocket) : std::nullopt);
    auto presenter = bubble ? bubbleHintPresenter(std::move(sink), std::move(bubble))
                            : engineHintPresenter(std::move(sink));
    // Caps Lock is taken from the engine's first key.
    return core_->launchCapture(std::move(shared), std::move(presenter), false);
  }

  void clearHookSlot() override {
    core_->clearHookSlot();
    if (switchedOn_.exchange(false)) x11::switchAccessibilityOff();
  }

  std::string platformName() override {
    if (available_.load()) return "linux";
    if (imfSessionProblem()) return "unavailable";
    available_.store(true);
    return "linux";
  }

  std::string route() override { return routeName(engineLink().facts()); }

  std::string unavailableReason() override {
    if (available_.load()) return {};
    return imfSessionProblem().value_or("");
  }

 private:
  std::shared_ptr<ImfPlatform> platform_;
  std::shared_ptr<CaptureLauncher> core_;
  std::atomic<bool> available_{false};
  std::atomic<bool> switchedOn_{false};
};

}  // namespace

std::shared_ptr<capture::CapturePlatform> makeImfPlatform() {
  return std::make_shared<ImfPlatform>();
}

std::optional<std::string> imfSessionProblem() {
  const auto dir = runtimeDir();
  if (dir.empty()) {
    return "Der Alltagsmodus braucht den Laufzeitordner der Sitzung (XDG_RUNTIME_DIR); er ist "
           "nicht gesetzt.";
  }
  if (!x11::accessibilityBusReachable(nullptr)) {
    return "Der Alltagsmodus braucht den Barrierefreiheitsdienst (AT-SPI), um Passwortfelder zu "
           "erkennen; er ist in dieser Sitzung nicht erreichbar.";
  }
  return std::nullopt;
}

std::shared_ptr<CaptureLauncher> makeImfCaptureLauncher(FieldLog fieldLog) {
  return std::make_shared<ImfCaptureLauncher>(std::move(fieldLog));
}

std::shared_ptr<CaptureSink> engineHintPresenter(std::shared_ptr<CaptureSink> inner) {
  return std::make_shared<EngineHintSink>(std::move(inner));
}

std::shared_ptr<CaptureSink> bubbleHintPresenter(std::shared_ptr<CaptureSink> inner,
                                                 std::shared_ptr<HintBubble> bubble) {
  return std::make_shared<BubbleHintSink>(std::move(inner), std::move(bubble));
}

}  // namespace tastora::imf
