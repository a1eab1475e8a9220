// Commands, tray actions and capture messages from several threads while the capture starts and
// stops. Meant to run under ThreadSanitizer as well (the tsan preset).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service_fixture.hpp"

namespace tastora::testing {
namespace {

using Kind = AlltagKeyEvent::Kind;
using Concurrency = ServiceTest;

// Five short loops side by side, one a thread, so that what may interleave reads at one glance.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
TEST_F(Concurrency, CommandsTrayAndCaptureMessagesInterleaveSafely) {
  start(consenting());
  log->watch({}, nullptr);  // no file probing: it would serialise the threads
  shell.logKeys = false;
  constexpr int kRounds = 60;

  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> threads;
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const char* args = i % 2 ? R"({"config":{"consent":false}})"
                                 : R"({"config":{"consent":true,"hints":"every"}})";
        if (!service->dispatch("alltag_set_config", args).ok()) ++failures;
        if (i % 15 == 14 && !service->dispatch("alltag_reset", "{}").ok()) ++failures;
      }
    });
    threads.emplace_back([&] {
      const char* ids[] = {"pause", "hints", "exclude", "open", "pause"};
      for (int i = 0; i < kRounds; ++i) service->trayMenuActivated(ids[i % 5]);
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (!service->dispatch("alltag_status", "").ok()) ++failures;
        if (!service->dispatch("alltag_config", "").ok()) ++failures;
        if (!service->dispatch("alltag_set_tip", R"({"tip":"Achte auf das ü"})").ok()) ++failures;
        (void)service->closeRequested("main");
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds * 4; ++i) {
        launcher->send(
            AlltagKeyEvent{Kind::Key, "KeyE", false, false, false, static_cast<std::uint32_t>(i)});
        if (i % 40 == 0) launcher->send(PausedChanged{i % 80 == 0});
        if (auto sink = launcher->sink()) {
          shared().setLastProgram(i % 2 ? "notepad.exe" : "winword.exe");
          sink->programChanged(i % 2 ? "notepad.exe" : "winword.exe", true);
          sink->showHint("Tastora");
          sink->placeHint(i, i, 150, 30);
          sink->hideHint();
        }
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (i % 2) {
          service->stopCapture();
        } else {
          (void)service->startCapture();
        }
      }
    });
  }
  EXPECT_EQ(failures.load(), 0);

  // Whatever the interleaving, the next change is applied whole and one stop ends every run.
  Config last = consenting();
  last.excluded = {"ende.exe"};
  ASSERT_TRUE(service->applyConfig(last).ok());
  EXPECT_TRUE(running());
  EXPECT_EQ(service->dispatch("alltag_config", "").value(), configToJson(last));
  EXPECT_EQ(readText(configFile()), configToFileText(last));
  EXPECT_EQ(shared().excluded(), last.excluded);
  service->stopCapture();
  EXPECT_FALSE(running());
  EXPECT_TRUE(eventually([&] { return launcher->liveHooks() == 0; }))
      << "a start that overlapped another left its hook thread running";
}

// Two changes at once (the page and the tray, say): the file, the program's configuration and the
// shared record must all end up from the same one. Each change switches the autostart, so the
// shell call that follows a save gives the other change time to slip in between.
TEST_F(Concurrency, TwoConfigurationChangesAtOnceLeaveFileAndStateAgreeing) {
  start(consenting());
  log->watch({}, nullptr);
  for (int round = 0; round < 40; ++round) {
    Config one = current();
    one.excluded = {"eins.exe"};
    one.autostart = !one.autostart;
    Config two = one;
    two.excluded = {"zwei.exe"};
    {
      std::jthread first([&] { (void)service->applyConfig(one); });
      std::jthread second([&] { (void)service->applyConfig(two); });
    }
    const Config stored = loadConfig(configFile());
    ASSERT_EQ(current(), stored) << "round " << round;
    ASSERT_EQ(shared().excluded(), stored.excluded) << "round " << round;
  }
}

TEST_F(Concurrency, OverlappingStartsLaunchOneHookThread) {
  start();
  {
    std::vector<std::jthread> starters;
    starters.reserve(4);
    for (int i = 0; i < 4; ++i) starters.emplace_back([&] { (void)service->startCapture(); });
  }
  EXPECT_TRUE(running());
  EXPECT_EQ(launcher->launches(), 1);
  service->stopCapture();
  EXPECT_TRUE(eventually([&] { return launcher->liveHooks() == 0; }));
}

}  // namespace
}  // namespace tastora::testing
