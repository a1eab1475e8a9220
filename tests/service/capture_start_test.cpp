// Starting and stopping the capture module and what reaches the page from it.

#include <gtest/gtest.h>

#include "service_fixture.hpp"

namespace tastora::testing {
namespace {

using Kind = AlltagKeyEvent::Kind;
using Capture = ServiceTest;

int countEvents(FakeShell& shell, const std::string& prefix) {
  int n = 0;
  for (const auto& event : shell.events()) n += event.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST_F(Capture, SecondStartWhileRunningLaunchesNothing) {
  start(consenting());
  ASSERT_FALSE(service->startCapture());
  EXPECT_EQ(launcher->launches(), 1);
  EXPECT_TRUE(running());
  EXPECT_EQ(shell.overlayCreateCalls(), 1);
}

TEST_F(Capture, RetryAfterTimeoutReusesTheHintWindow) {
  start();
  launcher->answer = FakeLauncher::Answer::Late;
  EXPECT_EQ(service->startCapture(), MaybeError("Der Tastatur-Hook hat nicht geantwortet."));
  EXPECT_FALSE(running());
  launcher->answer = FakeLauncher::Answer::ThreadId;
  EXPECT_FALSE(service->startCapture());
  EXPECT_TRUE(running());
  EXPECT_EQ(shell.overlayCreateCalls(), 1);
  EXPECT_EQ(launcher->launches(), 2);
}

TEST_F(Capture, KeysReachTheMainWindowInOrderUntilStopped) {
  start(consenting());
  ASSERT_TRUE(launcher->send(AlltagKeyEvent{Kind::Key, "KeyA", true, false, false, 10}));
  ASSERT_TRUE(launcher->send(AlltagKeyEvent{Kind::Backspace, "", false, false, false, 20}));
  ASSERT_TRUE(launcher->send(AlltagKeyEvent{Kind::Break, "", false, false, false, 30}));
  ASSERT_TRUE(eventually([&] { return countEvents(shell, "main alltag-key") == 3; }));
  const auto events = shell.events();
  EXPECT_EQ(
      events[0],
      R"(main alltag-key {"kind":"key","code":"KeyA","shift":true,"altgr":false,"caps":false,"t":10})");
  EXPECT_EQ(events[1], R"(main alltag-key {"kind":"backspace","t":20})");
  EXPECT_EQ(events[2], R"(main alltag-key {"kind":"break","t":30})");

  service->stopCapture();
  EXPECT_FALSE(launcher->send(AlltagKeyEvent{Kind::Key, "KeyB", false, false, false, 40}))
      << "the forwarding side is gone once the capture module let go of its channel";
  EXPECT_EQ(countEvents(shell, "main alltag-key"), 3);
}

TEST_F(Capture, PauseHotkeySavesRelabelsAndNotifies) {
  start(consenting());
  shell.logKeys = false;
  ASSERT_TRUE(launcher->send(PausedChanged{true}));
  ASSERT_TRUE(eventually([&] { return current().paused; }));
  ASSERT_TRUE(eventually([&] { return countEvents(shell, "main alltag-status") == 1; }));
  EXPECT_TRUE(loadConfig(configFile()).paused);
  EXPECT_EQ(shell.text("pause"), "Erfassung fortsetzen (Strg+Alt+P)");
  EXPECT_TRUE(shared().paused.load());
}

TEST_F(Capture, HintOperationsReachTheOverlay) {
  start(consenting());
  auto sink = launcher->sink();
  sink->showHint("Achte auf das \"ä\"");
  sink->placeHint(100, -20, 225, 45);
  sink->hideHint();
  EXPECT_EQ(shell.events().back(), R"(overlay hint "Achte auf das \"ä\"")");
  EXPECT_EQ(log->joined(), "emit hint, place overlay 100,-20 225x45, hide overlay");
}

TEST_F(Capture, SinkDoesNothingOnceTheServiceIsGone) {
  start(consenting());
  auto sink = launcher->sink();
  service.reset();
  log->clear();
  sink->key(AlltagKeyEvent{Kind::Key, "KeyA", false, false, false, 1});
  sink->pausedChanged(true);
  sink->programChanged("notepad.exe", true);
  sink->showHint("x");
  sink->hideHint();
  EXPECT_EQ(log->joined(), "");
}

TEST_F(Capture, StopWithoutRunningCaptureOnlyHidesAndClearsAllowed) {
  start();
  shared().allowed.store(true);
  service->stopCapture();
  EXPECT_FALSE(shared().allowed.load());
  EXPECT_EQ(log->joined(), "") << "no hint window exists yet";
}

}  // namespace
}  // namespace tastora::testing
