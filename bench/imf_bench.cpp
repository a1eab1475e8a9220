// The input-method engine's key path: what process_key_event spends before it returns the key to
// the desktop (decide, encode into the ring, wake the writer), and the way from that call to the
// record being in the program's socket. The program side is played here over the real socket.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine_reporter.hpp"
#include "report_socket.hpp"

namespace {

using namespace tastora::imf;
namespace fs = std::filesystem;

struct Connected {
  std::string runtime;
  UniqueFd listening;
  std::unique_ptr<EngineReporter> engine;
  UniqueFd program;

  Connected() {
    std::string pattern = (fs::temp_directory_path() / "tastora-bench-XXXXXX").string();
    runtime = mkdtemp(pattern.data());
    listening = std::move(listenReportSocket(runtime).value());
    engine = std::make_unique<EngineReporter>(runtime, "ibus", nullptr);
    while (!program.valid()) {
      program = acceptSameUser(listening.get());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string open = encode(Gate{true});
    (void)!send(program.get(), open.data(), open.size(), MSG_NOSIGNAL);
    while (!engine->gateOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Connected() {
    engine.reset();
    fs::remove_all(runtime);
  }
};

std::uint32_t stamp = 0;

// The call the desktop waits for; the program drains the socket beside it.
void BM_KeyPathCall(benchmark::State& state) {
  Connected link;
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    std::array<char, 4096> buffer{};
    while (!stop.load()) {
      pollfd fd{link.program.get(), POLLIN, 0};
      if (poll(&fd, 1, 20) > 0) (void)!recv(link.program.get(), buffer.data(), buffer.size(), 0);
    }
  });
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    link.engine->key(30, kKeyShift, false, ++stamp);
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    micros.push_back(std::chrono::duration<double, std::micro>(took).count());
    // Typing, not a flood: a person's keys come tens of milliseconds apart, and the ring that a
    // flood fills would measure the drop path instead.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop.store(true);
  drain.join();
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["dropped"] = static_cast<double>(link.engine->dropped());
}
BENCHMARK(BM_KeyPathCall)->Iterations(5000)->UseManualTime();

// From the call to the record readable in the program's socket: median and 99th percentile.
void BM_KeyToProgram(benchmark::State& state) {
  Connected link;
  std::vector<double> micros;
  std::array<char, 64> buffer{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    link.engine->key(30, 0, false, ++stamp);
    pollfd fd{link.program.get(), POLLIN, 0};
    poll(&fd, 1, 1000);
    (void)!recv(link.program.get(), buffer.data(), buffer.size(), 0);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_KeyToProgram)->Iterations(5000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
