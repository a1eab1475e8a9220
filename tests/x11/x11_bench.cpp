// Figures for the X11 capture pieces, printed, never asserted. Run inside scripts/x11-session:
//   scripts/x11-session -- build-bench/tests/x11/tastora_x11_bench
//
// 1. Raw key event: from reading the event off the X connection to the message on the capture
//    channel (event read, XTEST check, key position, repeat clock, the capture core's keyboard
//    procedure with its translation, gate and send), per event, and the heap allocations after
//    the read.
// 2. One focus examination of a GTK text field: field facts, process id, rectangle over the
//    accessibility bus, the X focus owner and the program path.
// 3. Extra memory of the capture's connections and accessibility thread.

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "atspi_focus.hpp"
#include "field_program.hpp"
#include "focus_owner.hpp"
#include "hook_bridge.hpp"
#include "key_repeat.hpp"
#include "keycodes.hpp"
#include "program_path.hpp"
#include "raw_input.hpp"
#include "tastora/capture.hpp"
#include "tastora/capture/hooks.hpp"
#include "tastora/channel.hpp"

#include <X11/Xlib.h>

namespace {

std::atomic<long> allocations{0};
std::atomic<bool> counting{false};

}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tastora::x11 {
namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

long rssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The hook thread's share of the work after the event was read: the bridge into the capture
// core's keyboard procedure (slot copy, key-state lock, translation, gate, channel send).
class Timed final : public RawEventHandler {
 public:
  explicit Timed(HookBridge& bridge) : bridge_(bridge) {}
  void onRawEvent(const RawEvent& event) override {
    counting.store(true, std::memory_order_relaxed);
    bridge_.onRawEvent(event);
    counting.store(false, std::memory_order_relaxed);
    stamps.push_back(Clock::now());
  }
  std::vector<Clock::time_point> stamps;

 private:
  HookBridge& bridge_;
};

void rawEvents() {
  auto opened = RawInput::open();
  if (!opened) {
    std::printf("raw input: %s\n", opened.error().c_str());
    return;
  }
  auto input = std::move(opened).value();
  auto [sender, receiver] = makeChannel<CaptureMessage>();
  auto [wake, wakes] = makeChannel<WakeSignal>();
  auto shared = std::make_shared<CaptureShared>();
  shared->consent = true;
  shared->allowed = true;
  capture::hookSlot().replace(
      std::make_shared<capture::HookState>(std::move(sender), std::move(wake), shared, false));
  RepeatControls controls;
  controls.perKey.fill(0xFF);
  // The test build's setting, so that the injected keys of the benchmark go all the way through.
  HookBridge bridge(controls, true);
  Timed forwarder(bridge);
  std::vector<double> perEvent;
  constexpr int kBatches = 5;
  constexpr int kTaps = 1000;
  std::string steps;
  for (int i = 0; i < kTaps; ++i) steps += " tap 38";
  for (int batch = 0; batch < kBatches; ++batch) {
    if (!testing::inject(steps)) return;
    // Every event of the batch waits in the socket before timing starts; the pump reads it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    forwarder.stamps.clear();
    allocations.store(0);
    const auto start = Clock::now();
    input->pump(forwarder);
    auto previous = start;
    for (const auto& stamp : forwarder.stamps) {
      perEvent.push_back(std::chrono::duration<double, std::micro>(stamp - previous).count());
      previous = stamp;
    }
    while (receiver.tryRecv()) {
    }
    while (wakes.tryRecv()) {
    }
  }
  std::printf(
      "raw key event, read to channel message: %zu events, median %.2f µs, p90 %.2f µs, "
      "p99 %.2f µs; heap allocations after the read, last batch: %ld\n",
      perEvent.size(), percentile(perEvent, 0.5), percentile(perEvent, 0.9),
      percentile(perEvent, 0.99), allocations.load());
  capture::hookSlot().clear();
}

void focusExamination() {
  testing::FieldProgram program({TASTORA_GTK_FIELDS});
  if (program.pid() == 0 || program.ask("focus normal") != "ok") {
    std::printf("focus examination: the field program did not start\n");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = rssKiB();
  auto opened = AtspiFocus::open([] {});
  if (!opened) {
    std::printf("focus examination: %s\n", opened.error().c_str());
    return;
  }
  auto& focus = *opened.value();
  Display* display = XOpenDisplay(nullptr);
  auto raw = RawInput::open();
  const long after = rssKiB();
  FocusOwner owner(display);
  focus.run([&](AtspiFocus::State& state) { return state.adoptFocusOf(program.pid()); });

  std::vector<double> times;
  bool allowedEveryTime = true;
  for (int i = 0; i < 300; ++i) {
    const auto start = Clock::now();
    const auto held = owner.read();
    const auto seen = focus.run([](AtspiFocus::State& state) {
      const auto facts = readFieldFacts(state.focused());
      return std::make_pair(judgeField(facts), readProcessId(state.focused()).value_or(0));
    });
    const auto rect =
        focus.run([](AtspiFocus::State& state) { return readExtents(state.focused()); });
    const auto path = programPathOfProcess(seen.second);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    allowedEveryTime = allowedEveryTime && held && held->pid == seen.second &&
                       !seen.first.blocked && rect && !path.empty();
  }
  std::printf("focus examination (GTK field): median %.3f ms, p90 %.3f ms, max %.3f ms%s\n",
              percentile(times, 0.5), percentile(times, 0.9), percentile(times, 1.0),
              allowedEveryTime ? "" : " (NOT every examination read the field)");
  std::printf("extra memory of the capture connections and accessibility thread: %ld KiB RSS\n",
              after - before);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace tastora::x11

int main() {
  tastora::x11::rawEvents();
  tastora::x11::focusExamination();
  return 0;
}
