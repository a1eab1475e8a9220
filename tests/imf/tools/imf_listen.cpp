// The program's input-method route on its own, for the desktop tests: runs the capture as the
// program does with consent given (the real socket, the accessibility cross-check, the focus
// watcher and the hint presenter) and prints one line for each thing the program would receive:
//
//   ready                       the socket is listening
//   key {"kind":"key",…}        what the page gets as "alltag-key"
//   paused on|off               the pause hotkey's change
//   program NAME allowed|blocked
//   engine connected|gone       whether an engine is on the socket
//
// Standard input: "tip TEXT" sets the hint's tip, "hints every" gives a hint at every newly
// focused field (instead of once a minute per program); end of input ends the program. Standard
// error gets a line for each new reading of the focused field (what the accessibility bus and the
// framework said of it), stamped with the engines' clock.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "engine_link.hpp"
#include "imf_platform.hpp"
#include "tastora/capture.hpp"

namespace {

std::mutex outputMutex;

void say(const std::string& line) {
  std::lock_guard lock(outputMutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class PrintingSink final : public tastora::CaptureSink {
 public:
  void key(const tastora::AlltagKeyEvent& event) override {
    say("key " + tastora::keyEventToJson(event));
  }
  void pausedChanged(bool paused) override { say(paused ? "paused on" : "paused off"); }
  void programChanged(std::string_view name, bool allowed) override {
    say("program " + std::string(name) + (allowed ? " allowed" : " blocked"));
  }
  void showHint(std::string_view text) override { say("window hint " + std::string(text)); }
  void placeHint(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void hideHint() override {}
};

int run() {
  auto shared = std::make_shared<tastora::CaptureShared>();
  shared->consent = true;
  auto launcher = tastora::imf::makeImfCaptureLauncher([](const std::string& line) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "%lld.%03ld %s\n", static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1'000'000, line.c_str());
  });
  auto launched = launcher->launchCapture(shared, std::make_shared<PrintingSink>(), false);
  if (!launched) {
    std::fprintf(stderr, "%s\n", launched.error().c_str());
    return 1;
  }
  auto answer = launched.value().handshake.recvFor(std::chrono::seconds(10));
  if (!answer.value || std::holds_alternative<std::string>(*answer.value)) {
    std::fprintf(stderr, "Keine Antwort des Hook-Threads: %s\n",
                 answer.value ? std::get<std::string>(*answer.value).c_str() : "");
    return 1;
  }
  const auto threadId = std::get<std::uint32_t>(*answer.value);
  {
    // The starter's hold on the wake channel; the watcher ends once the run lets go of it.
    auto released = std::move(launched.value().wake);
  }
  say("ready");

  std::thread watch([] {
    bool was = false;
    while (true) {
      const bool now = tastora::imf::engineLink().facts().connected;
      if (now != was) say(now ? "engine connected" : "engine gone");
      was = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  watch.detach();

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("tip ", 0) == 0) shared->setTip(line.substr(4));
    if (line == "hints every") shared->setHintMode(tastora::HintMode::Every);
  }
  launched.value().hookThread->postQuit(threadId);
  launched.value().hookThread->join();
  launcher->clearHookSlot();
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
