// Starting and stopping the capture on the simulated desktop: the handshake's outcomes, repeated
// starts and stops, and that no thread or hook is left behind.

#include "sim_fixture.hpp"

namespace tastora::capture::testing {
namespace {

TEST_F(SimulatedDesktop, StartAnswersWithTheHookThreadOrItsError) {
  struct Case {
    const char* name;
    sim::SimFaults faults;
    std::optional<std::string> error;
    const char* hooksWhileRunning;
  };
  const auto faults = [](auto change) {
    sim::SimFaults f;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"hooks installed", {}, std::nullopt, "keyboard mouse focus foreground"},
      {"keyboard hook refused", faults([](auto& f) { f.keyboardHook = "Zugriff verweigert"; }),
       "Der Tastatur-Hook konnte nicht eingerichtet werden. (Zugriff verweigert)", ""},
      {"mouse hook refused", faults([](auto& f) { f.mouseHook = "Zugriff verweigert"; }),
       "Der Maus-Hook konnte nicht eingerichtet werden. (Zugriff verweigert)", ""},
      {"both refused", faults([](auto& f) {
         f.keyboardHook = "Fehler 1";
         f.mouseHook = "Fehler 2";
       }),
       "Tastatur- und Maus-Hook konnten nicht eingerichtet werden. (Fehler 1; Fehler 2)", ""},
      {"hook thread ends without answering",
       faults([](auto& f) { f.answer = sim::HookAnswer::EndWithoutAnswer; }),
       "Der Tastatur-Hook hat nicht geantwortet.", ""},
      {"hook thread answers too late", faults([](auto& f) { f.answer = sim::HookAnswer::Late; }),
       "Der Tastatur-Hook hat nicht geantwortet.", ""},
  };
  start(defaultConfig(), 150ms);
  for (const auto& c : cases) {
    sim->setFaults(c.faults);
    EXPECT_EQ(service->startCapture(), c.error) << c.name;
    EXPECT_EQ(service->state()->running.load(), !c.error) << c.name;
    EXPECT_EQ(sim->installedHooks(), c.hooksWhileRunning) << c.name;
    if (c.error && c.error->starts_with("Der T") && c.faults.keyboardHook) {
      EXPECT_EQ(sim->diagnostics().back(), *c.error) << c.name << ": also on standard error";
    }
    service->stopCapture();
    EXPECT_TRUE(eventually([&] { return liveCaptureThreads() == 0; })) << c.name;
    EXPECT_TRUE(eventually([&] { return sim->installedHooks().empty(); })) << c.name;
  }
}

TEST_F(SimulatedDesktop, SecondStartWhileRunningStartsNothing) {
  start(consenting());
  ASSERT_TRUE(service->state()->running.load());
  const int threads = liveCaptureThreads();
  EXPECT_EQ(service->startCapture(), std::nullopt);
  EXPECT_EQ(launcher->launches.load(), 1);
  EXPECT_EQ(liveCaptureThreads(), threads);
  EXPECT_EQ(sim->installedHooks(), "keyboard mouse focus foreground");
  EXPECT_TRUE(eventually([&] { return sim->focusSessionsOpened() == 1; })) << "one focus watcher";
}

TEST_F(SimulatedDesktop, StopEndsEveryThreadAndRemovesEveryHook) {
  start(consenting(HintMode::Off));
  focus(field(), 10, "program notepad.exe yes");
  service->stopCapture();
  EXPECT_EQ(sim->installedHooks(), "") << "the hook thread was waited for";
  EXPECT_TRUE(eventually([] { return liveCaptureThreads() == 0; }));
  EXPECT_FALSE(shared().allowed.load());
  EXPECT_FALSE(hookSlot().current());

  const auto emitted = shell.events().size();
  press("KeyA", 20);  // no hook any more
  sim->settle();
  EXPECT_EQ(shell.events().size(), emitted);

  // And it starts again afresh.
  EXPECT_EQ(service->startCapture(), std::nullopt);
  focus(field("C:\\a\\b.exe"), 30, "program b.exe yes");
  press("KeyB", 40);
  EXPECT_EQ(keysSoFar(), "break 10 · break 30 · key KeyB 40");
}

TEST_F(SimulatedDesktop, RefusedThreadLeavesNothingStuckOnceTheNextStartSucceeds) {
  for (const char* thread : {"alltag-weitergabe", "alltag-fokus", "alltag-hook"}) {
    sim::SimFaults faults;
    faults.refuseThread = thread;
    sim->setFaults(faults);
    if (!service) start(defaultConfig());
    const auto error = service->startCapture();
    ASSERT_TRUE(error) << thread;
    EXPECT_EQ(*error, std::generic_category().message(EAGAIN)) << thread;
    EXPECT_FALSE(service->state()->running.load());
    service->stopCapture();  // a stop after a failed start is harmless

    sim->setFaults({});
    EXPECT_EQ(service->startCapture(), std::nullopt) << thread;
    service->stopCapture();
    EXPECT_TRUE(eventually([] { return liveCaptureThreads() == 0; })) << thread;
  }
}

class NullSink final : public CaptureSink {
 public:
  void key(const AlltagKeyEvent&) override {}
  void pausedChanged(bool) override {}
  void programChanged(std::string_view, bool) override {}
  void showHint(std::string_view) override {}
  void placeHint(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void hideHint() override {}
};

TEST_F(SimulatedDesktop, SecondLaunchTakesOverTheHookSlot) {
  // Straight at the module: two launches without a stop between them.
  auto module = makeCaptureLauncher(sim);
  auto sharedRecord = std::make_shared<CaptureShared>();
  sharedRecord->consent = true;
  auto sink = std::make_shared<RecordingSink>(std::make_shared<NullSink>(), recorder);
  auto first = module->launchCapture(sharedRecord, sink, false);
  ASSERT_TRUE(first.ok());
  const auto firstId = std::get<std::uint32_t>(*first.value().handshake.recv());
  first.value().wake.reset();
  std::weak_ptr<HookState> firstState = hookSlot().current();
  ASSERT_FALSE(firstState.expired());

  auto second = module->launchCapture(sharedRecord, sink, false);
  ASSERT_TRUE(second.ok());
  const auto secondId = std::get<std::uint32_t>(*second.value().handshake.recv());
  second.value().wake.reset();
  EXPECT_TRUE(firstState.expired()) << "released by the slot";
  // The first run's forwarding thread and focus watcher end; its hook thread runs until told.
  EXPECT_TRUE(eventually([] { return liveCaptureThreads() == 4; })) << liveCaptureThreads();

  sim->mouseDown(sim::Button::Left, 5);  // both hook threads see it; both find the new state
  EXPECT_EQ(keysSoFar(), "break 5 · break 5");

  module->clearHookSlot();
  first.value().hookThread->postQuit(firstId);
  second.value().hookThread->postQuit(secondId);
  first.value().hookThread->join();
  second.value().hookThread->join();
  module.reset();
  EXPECT_EQ(liveCaptureThreads(), 0);
}

}  // namespace
}  // namespace tastora::capture::testing
