// The whole capture path on the simulated desktop: start handshake, keys to the page, privacy,
// focus and hints, stop — with real threads, as the program runs them.

#include <thread>

#include "sim_fixture.hpp"

namespace tastora::capture::testing {
namespace {

using sim::SimElement;

template <class Change>
SimElement with(SimElement e, Change change) {
  change(e);
  return e;
}

TEST_F(SimulatedDesktop, KeysTypedInAPlainFieldReachThePage) {
  start(consenting(HintMode::Off));
  focus(field(), 10, "program notepad.exe yes");
  sim->keyDown("ShiftLeft", 100);
  press("KeyA", 110);
  sim->keyUp("ShiftLeft", 120);
  press("Backspace", 130);
  press("Enter", 140);
  EXPECT_EQ(keysSoFar(), "break 10 · key KeyA shift 110 · backspace 130 · break 140");
  const auto events = shell.events();
  EXPECT_NE(
      std::find(
          events.begin(), events.end(),
          R"(main alltag-key {"kind":"key","code":"KeyA","shift":true,"altgr":false,"caps":false,"t":110})"),
      events.end());
}

TEST_F(SimulatedDesktop, NothingFromTheKeyboardWhereItMustNotBeObserved) {
  struct Case {
    const char* name;
    std::optional<SimElement> focused;
    const char* program;  // the focus watcher's verdict
    std::uint32_t keyFlags = 0;
  };
  const Case cases[] = {
      {"password field", with(field(), [](auto& e) { e.password = true; }),
       "program notepad.exe no"},
      {"disabled field", with(field(), [](auto& e) { e.enabled = false; }),
       "program notepad.exe no"},
      {"read-only field", with(field(), [](auto& e) { e.readOnly = ReadOnly::ReadOnly; }),
       "program notepad.exe no"},
      {"excluded program", field("C:\\KeePass\\KeePass.exe"), "program keepass.exe no"},
      {"the trainer itself", with(field(), [](auto& e) { e.ownProcess = true; }),
       "program tastora.exe no"},
      {"web page in a browser",
       with(field("C:\\Chrome\\chrome.exe"), [](auto& e) { e.kind = ElementKind::Document; }),
       "program chrome.exe no"},
      {"no element", std::nullopt, "program (none) no"},
      {"unreadable program", with(field(), [](auto& e) { e.failing = sim::kReadProcessPath; }),
       "program (none) no"},
      {"injected input", field(), "program notepad.exe yes", kFlagInjected},
  };
  start(consenting(HintMode::Off));
  std::uint32_t t = 1000;
  for (const auto& c : cases) {
    recorder->clear();
    // From a field where keys count, so that each case is a change of the focused element.
    focus(field("C:\\Tools\\other.exe"), t, "program other.exe yes");
    focus(c.focused, t + 1, c.program);
    press("KeyA", t + 2, c.keyFlags);
    press("Backspace", t + 3, c.keyFlags);
    press("Tab", t + 4, c.keyFlags);
    EXPECT_EQ(keysSoFar(), "break " + std::to_string(t) + " · break " + std::to_string(t + 1))
        << c.name << ": only the focus changes interrupt";
    t += 100;
  }
}

TEST_F(SimulatedDesktop, PauseAndMissingConsentSilenceAllButThePauseHotkey) {
  Config paused = consenting(HintMode::Off);
  paused.paused = true;
  start(paused);
  focus(field(), 10, "program notepad.exe yes");
  press("KeyA", 20);
  sim->mouseDown(sim::Button::Left, 30);
  sim->keyDown("ControlLeft", 40);
  sim->keyDown("AltLeft", 41);
  press("KeyP", 42);
  sim->keyUp("AltLeft", 43);
  sim->keyUp("ControlLeft", 44);
  EXPECT_EQ(keysSoFar(), "break 42 · paused off");
  // The service makes the hotkey's change permanent and tells the page.
  EXPECT_TRUE(eventually([&] {
    const auto entries = log->entries();
    return std::find(entries.begin(), entries.end(), "emit alltag-status") != entries.end();
  }));
  EXPECT_FALSE(loadConfig(dir.path() / "alltag.json").paused);
  EXPECT_FALSE(service->state()->configCopy().paused);

  // Consent taken back while a start was on its way: the shared flag decides.
  recorder->clear();
  shared().consent = false;
  focus(field("C:\\a\\b.exe"), 50, "program b.exe yes");
  press("KeyA", 60);
  sim->mouseDown(sim::Button::Left, 70);
  EXPECT_EQ(keysSoFar(), "");
}

TEST_F(SimulatedDesktop, ClicksAndWindowEventsInterrupt) {
  start(consenting(HintMode::Off));
  focus(field(), 10, "program notepad.exe yes");
  sim->mouseDown(sim::Button::Left, 20);
  sim->mouseUp(sim::Button::Left, 21);
  sim->mouseDown(sim::Button::Right, 22);
  sim->mouseDown(sim::Button::Middle, 23);
  sim->mouseDown(sim::Button::X1, 24);
  sim->focusEvent(30);
  sim->foregroundEvent(31);
  sim->settle();
  // The breaks of the events that tell of the click wait with it for the field's verdict.
  ASSERT_TRUE(eventually([&] { return shared().allowed.load(); }));
  EXPECT_EQ(keysSoFar(), "break 10 · break 20 · break 22 · break 23 · break 30 · break 31");
}

// Tab and then typing at once, faster than the focus event of the move can come: nothing may count
// before the field the Tab went to has been examined, and everything typed there counts when it is
// allowed.
TEST_F(SimulatedDesktop, KeysTypedRightAfterTabWaitForTheVerdictOnTheNextField) {
  start(consenting(HintMode::Off));
  focus(field(), 10, "program notepad.exe yes");
  const auto tabThenType = [&](std::uint32_t t, const SimElement& next) {
    press("Tab", t);
    press("KeyP", t + 1);
    press("KeyW", t + 2);
    sim->focus(next, t + 3);
    press("KeyO", t + 4);
    sim->settle();
  };
  int seen = count("program notepad.exe yes");
  tabThenType(100, field());
  ASSERT_TRUE(recorder->waitForFocus("program notepad.exe yes", seen + 1));
  seen = count("program notepad.exe no");
  tabThenType(200, with(field(), [](auto& e) { e.password = true; }));
  ASSERT_TRUE(recorder->waitForFocus("program notepad.exe no", seen + 1));
  EXPECT_EQ(keysSoFar(),
            "break 10 · break 100 · key KeyP 101 · key KeyW 102 · break 103 · key KeyO 104 · "
            "break 200");
}

TEST_F(SimulatedDesktop, WithoutAutomationNoKeyboardReportsButClicksStillBreak) {
  sim::SimFaults faults;
  faults.automationMissing = true;
  sim->setFaults(faults);
  start(consenting(HintMode::Off));
  sim->focus(field(), 10);
  press("KeyA", 20);
  press("Enter", 21);
  sim->mouseDown(sim::Button::Left, 30);
  EXPECT_EQ(keysSoFar(), "break 10 · break 30");
  EXPECT_FALSE(shared().allowed.load());
}

// A "show password" eye changes the field's role while it keeps the focus; what is typed there is
// the password all the same.
TEST_F(SimulatedDesktop, APasswordFieldWhoseTextIsShownStaysBlocked) {
  start(consenting(HintMode::Off));
  focus(with(field(), [](auto& e) { e.password = true; }), 10, "program notepad.exe no");
  sim->updateFocused(field());
  const int before = sim->examinations();
  sim->focusEvent(20);
  sim->settle();
  ASSERT_TRUE(eventually([&] { return sim->examinations() > before; }));
  std::this_thread::sleep_for(100ms);  // the examination's verdict published
  press("KeyA", 30);
  EXPECT_EQ(keysSoFar(), "break 10 · break 20");

  // Another element of the same kind, never seen hidden, counts.
  focus(field(), 40, "program notepad.exe yes");
  press("KeyA", 50);
  EXPECT_EQ(keysSoFar(), "break 10 · break 20 · break 40 · key KeyA 50");
}

TEST_F(SimulatedDesktop, MissedFocusEventsAreCaughtByTheRegularExamination) {
  sim::SimFaults faults;
  faults.focusEventHook = true;
  faults.foregroundEventHook = true;
  sim->setFaults(faults);
  start(consenting(HintMode::Off));
  EXPECT_TRUE(service->state()->running.load()) << "a start without window-event hooks succeeds";
  EXPECT_EQ(sim->installedHooks(), "keyboard mouse");
  EXPECT_EQ(sim->diagnostics(), std::vector<std::string>{std::string(kWindowHooksIncomplete)});

  focus(field(), 10, "program notepad.exe yes");
  const auto before = std::chrono::steady_clock::now();
  focus(with(field(), [](auto& e) { e.password = true; }), 20, "program notepad.exe no");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
  press("KeyA", 30);
  EXPECT_EQ(keysSoFar(), "") << "no focus event, so no break either";
}

TEST_F(SimulatedDesktop, HintFollowsTheCaretAndAlternatesWithTheTip) {
  start(consenting(HintMode::Every));
  shared().setTip("Achte auf das ü");
  sim->setSystemCaret(Rect{500, 300, 501, 318});
  focus(field(), 10, "place 529,294 150x30");
  sim->setSystemCaret(Rect{600, 300, 601, 318});  // typing moves the caret
  ASSERT_TRUE(recorder->waitForFocus("place 629,294 150x30"));
  focus(field("C:\\Office\\winword.exe"), 20, "place 629,294 150x30");
  sim->advanceClock(3200ms);  // the hint has been up long enough
  ASSERT_TRUE(recorder->waitForFocus("hide", 2));
  EXPECT_EQ(recorder->focus(),
            "program notepad.exe yes · hint Tastora · place 529,294 150x30 · "
            "place 629,294 150x30 · hide · "
            "program winword.exe yes · hint Achte auf das ü · place 629,294 150x30 · hide");
  EXPECT_EQ(shared().lastProgram(), "winword.exe");
  EXPECT_EQ(shell.text("exclude"), "In winword.exe nicht mehr erfassen");
  // The service moved and hid its hint window (on Windows through the window handle itself).
  if (platformName() != "windows") {
    const auto entries = log->entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "place overlay 629,294 150x30"),
              entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "hide overlay"), entries.end());
  }
}

TEST_F(SimulatedDesktop, ClickEndsTheHintWithoutANewOne) {
  start(consenting(HintMode::Every));
  sim->setSystemCaret(Rect{500, 300, 501, 318});
  focus(field(), 10, "place 529,294 150x30");
  sim->mouseDown(sim::Button::Left, 20);
  ASSERT_TRUE(recorder->waitForFocus("hide"));
  sim->advanceClock(1000ms);
  sim->focusEvent(30);  // same element: no change, no hint
  keysSoFar();
  service->stopCapture();
  EXPECT_EQ(recorder->focus(),
            "program notepad.exe yes · hint Tastora · place 529,294 150x30 · hide");
}

// One switch of field reported twice: the focus event and, a little later, the foreground event.
// The second signal must not end the hint the first one brought, whether it comes while the
// watcher still waits for the burst to end or while it examines the new field.
struct SecondSignal {
  const char* name;
  std::chrono::milliseconds examinationTakes;
  std::chrono::milliseconds after;
};

class SwitchReportedTwice : public SimulatedDesktop,
                            public ::testing::WithParamInterface<SecondSignal> {};

TEST_P(SwitchReportedTwice, KeepsTheNewElementsHint) {
  sim::SimFaults faults;
  faults.examinationTakes = GetParam().examinationTakes;
  sim->setFaults(faults);
  start(consenting(HintMode::Every));
  sim->setSystemCaret(Rect{500, 300, 501, 318});
  sim->focus(field(), 10);
  std::this_thread::sleep_for(GetParam().after);
  sim->foregroundEvent(11);
  ASSERT_TRUE(recorder->waitForFocus("place 529,294 150x30"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder->focus(), "program notepad.exe yes · hint Tastora · place 529,294 150x30");
}

// The regular examination can see a new element before the event of the switch arrives (a busy
// system delivers it late); the event, coming while the hint is up, must not take it away.
TEST_F(SimulatedDesktop, ALateEventOfTheSwitchKeepsItsHint) {
  start(consenting(HintMode::Every));
  sim->setSystemCaret(Rect{500, 300, 501, 318});
  sim->focusWithoutEvent(field());
  ASSERT_TRUE(recorder->waitForFocus("place 529,294 150x30"));
  sim->focusEvent(11);
  sim->settle();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder->focus(), "program notepad.exe yes · hint Tastora · place 529,294 150x30");
  // A click still ends it, and the same element brings no new one.
  sim->mouseDown(sim::Button::Left, 20);
  ASSERT_TRUE(recorder->waitForFocus("hide"));
  sim->focusEvent(30);
  keysSoFar();
  service->stopCapture();
  EXPECT_EQ(recorder->focus(),
            "program notepad.exe yes · hint Tastora · place 529,294 150x30 · hide");
}

INSTANTIATE_TEST_SUITE_P(
    SimulatedDesktop, SwitchReportedTwice,
    ::testing::Values(SecondSignal{"DuringTheBurst", std::chrono::milliseconds(0),
                                   std::chrono::milliseconds(10)},
                      SecondSignal{"DuringTheExamination", std::chrono::milliseconds(300),
                                   std::chrono::milliseconds(150)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatedDesktop, HintsOffStillNameTheProgramInTheTray) {
  start(consenting(HintMode::Off));
  focus(field("C:\\Tools\\Editor.exe"), 10, "program editor.exe yes");
  EXPECT_EQ(shared().lastProgram(), "editor.exe");
  EXPECT_EQ(shell.text("exclude"), "In editor.exe nicht mehr erfassen");
  EXPECT_EQ(recorder->focus(), "program editor.exe yes");
}

}  // namespace
}  // namespace tastora::capture::testing
