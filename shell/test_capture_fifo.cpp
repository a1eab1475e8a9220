// Test builds only. With TASTORA_TEST_CAPTURE_FIFO naming a FIFO, capture starts succeed and the
// capture sink is driven by the lines a test writes into that FIFO, one command a line:
//
//   key CODE [shift] [altgr] [caps] T   "alltag-key" {"kind":"key",...} to the main window
//   backspace T | break T               "alltag-key" of that kind
//   hint TEXT…                          shows TEXT in the hint window (the rest of the line)
//   place X Y W H                       places the hint window, physical screen pixels
//   hide                                hides the hint window
//
// This stands in for the whole capture module at its sink: no keyboard is observed, and the
// consent, pause and focus checks of the real module do not apply. Unknown lines are skipped.
#include "test_capture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace tastora::shell {
namespace {

// Key names must outlive every event that points at them; a test uses a handful.
std::string_view internCode(const std::string& code) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> codes;
  std::lock_guard lock(mutex);
  return *codes.insert(code).first;
}

void runLine(const std::string& line, CaptureSink& sink) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "key") {
    AlltagKeyEvent event;
    event.kind = AlltagKeyEvent::Kind::Key;
    std::string code;
    in >> code;
    event.code = internCode(code);
    for (std::string part; in >> part;) {
      if (part == "shift") event.shift = true;
      else if (part == "altgr") event.altgr = true;
      else if (part == "caps") event.caps = true;
      else event.t = static_cast<std::uint32_t>(std::strtoul(part.c_str(), nullptr, 10));
    }
    sink.key(event);
  } else if (word == "backspace" || word == "break") {
    AlltagKeyEvent event;
    event.kind = word == "break" ? AlltagKeyEvent::Kind::Break : AlltagKeyEvent::Kind::Backspace;
    in >> event.t;
    sink.key(event);
  } else if (word == "hint") {
    std::string text;
    std::getline(in >> std::ws, text);
    sink.showHint(text);
  } else if (word == "place") {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    if (in >> x >> y >> width >> height) sink.placeHint(x, y, width, height);
  } else if (word == "hide") {
    sink.hideHint();
  }
}

// Wakes the reader out of its wait; shared with the thread, which may outlive its handle.
struct StopPipe {
  int fds[2] = {-1, -1};
  StopPipe() {
    if (::pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~StopPipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
};

void readCommands(const std::string& path, CaptureSink& sink, const Sender<HandshakeAnswer>& handshake,
                  const StopPipe& stop) {
  // Opened for writing too, so that the FIFO never reports an end while no test has it open.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || stop.fds[0] < 0) {
    handshake.send(std::string("Test-Erfassung: ") + path + " lässt sich nicht öffnen.");
    if (fd >= 0) ::close(fd);
    return;
  }
  handshake.send(std::uint32_t{1});
  std::string pending;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.fds[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) continue;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      runLine(pending.substr(0, end), sink);
      pending.erase(0, end + 1);
    }
  }
  ::close(fd);
}

class FifoThread final : public HookThread {
 public:
  FifoThread(std::string path, std::shared_ptr<CaptureSink> sink, Sender<HandshakeAnswer> handshake)
      : stop_(std::make_shared<StopPipe>()),
        thread_([path = std::move(path), sink = std::move(sink), handshake = std::move(handshake), stop = stop_] {
          readCommands(path, *sink, handshake, *stop);
        }) {}
  ~FifoThread() override {
    if (thread_.joinable()) thread_.detach();
  }

  void postQuit(std::uint32_t) override {
    if (stop_->fds[1] >= 0) (void)!::write(stop_->fds[1], "q", 1);
  }
  void join() override {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::shared_ptr<StopPipe> stop_;
  std::thread thread_;
};

class FifoLauncher final : public CaptureLauncher {
 public:
  explicit FifoLauncher(std::string path) : path_(std::move(path)) {}

  Result<LaunchedCapture> launchCapture(std::shared_ptr<CaptureShared>, std::shared_ptr<CaptureSink> sink,
                                        bool) override {
    auto [handshakeSender, handshake] = makeChannel<HandshakeAnswer>();
    auto [wake, wakeReceiver] = makeChannel<WakeSignal>();
    (void)wakeReceiver;
    return LaunchedCapture{std::make_unique<FifoThread>(path_, std::move(sink), std::move(handshakeSender)),
                           std::move(handshake), std::move(wake)};
  }
  void clearHookSlot() override {}

 private:
  const std::string path_;
};

}  // namespace

std::shared_ptr<CaptureLauncher> testCaptureLauncher() {
  const char* path = std::getenv("TASTORA_TEST_CAPTURE_FIFO");
  if (!path || !*path) return nullptr;
  return std::make_shared<FifoLauncher>(path);
}

}  // namespace tastora::shell
