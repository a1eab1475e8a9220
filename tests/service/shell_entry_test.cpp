// What the shell calls besides commands: setup, tray menu, tray icon, close request, quit.

#include <gtest/gtest.h>

#include <cstdlib>

#include "service_fixture.hpp"

namespace tastora::testing {
namespace {

using Startup = ServiceTest;

TEST_F(Startup, HidesTheMainWindowOnlyForTheExactMinimizedFlag) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  for (const auto& c : {
           Case{{"tastora", "--minimized"}, true},
           Case{{"tastora", "--minimized", "--minimized", "x"}, true},
           Case{{"tastora", "--Minimized"}, false},
           Case{{"tastora", "--minimized=1"}, false},
           Case{{"tastora"}, false},
       }) {
    EXPECT_EQ(hasMinimizedFlag(c.args), c.hidden) << c.args.back();
  }
  auto setupLog = std::make_shared<EventLog>();
  FakeShell quiet(setupLog);
  quiet.configDir = dir.path();
  Service minimized(quiet, launcher);
  ASSERT_FALSE(minimized.setup({"tastora", "--minimized"}));
  EXPECT_EQ(setupLog->joined(), "hide main");
}

TEST_F(Startup, BuildsTheTrayFromTheStoredConfigurationAndStartsCaptureWithConsent) {
  Config stored = consenting();
  stored.paused = true;
  stored.hints = HintMode::Off;
  start(stored);
  EXPECT_EQ(shell.text("pause"), "Erfassung fortsetzen (Strg+Alt+P)");
  EXPECT_EQ(shell.text("hints"), "Hinweise einschalten");
  EXPECT_EQ(shell.text("exclude"), "In diesem Programm nicht mehr erfassen");
  EXPECT_FALSE(shell.enabled("exclude"));
  EXPECT_TRUE(running());
  EXPECT_EQ(launcher->launches(), 1);
  EXPECT_TRUE(eventually([&] { return launcher->wakes() == 1; }))
      << "one wake-up after the handshake so the focus is examined at once";
  EXPECT_TRUE(shared().consent.load());
  EXPECT_TRUE(shared().paused.load());
  EXPECT_EQ(shared().hintMode(), HintMode::Off);
  EXPECT_FALSE(shared().allowed.load());
  EXPECT_EQ(shared().lastProgram(), "");
}

// Something the service cannot trust in place of alltag.json: the defaults, and one line saying
// why.
TEST_F(Startup, RefusedConfigurationFileWritesOneLineAndStartsWithTheDefaults) {
  std::filesystem::create_directory(configFile());
  start();
  EXPECT_EQ(diagnosticLines(),
            std::vector<std::string>{"alltag.json ist keine gewöhnliche Datei und wird "
                                     "nicht gelesen; es gelten die Voreinstellungen."});
  EXPECT_EQ(current(), defaultConfig());
  EXPECT_FALSE(running());
}

TEST_F(Startup, CaptureStartFailureWritesOneLineAndKeepsConsent) {
  launcher->launchError = "kaputt";
  start(consenting());
  EXPECT_EQ(diagnosticLines(), std::vector<std::string>{"Alltagsmodus: kaputt"});
  EXPECT_FALSE(running());
  EXPECT_TRUE(current().consent);
  // The next change that finds capture not running starts it again.
  launcher->launchError.reset();
  Config next = current();
  next.hints = HintMode::Every;
  ASSERT_TRUE(service->applyConfig(next).ok());
  EXPECT_TRUE(running());
}

TEST_F(Startup, BrokenFileGivesDefaultsAndStaysUntilTheNextSave) {
  writeText(configFile(), R"({"consent":true,"hints":"immer"})");
  start();
  EXPECT_EQ(current(), defaultConfig());
  EXPECT_FALSE(running());
  EXPECT_EQ(readText(configFile()), R"({"consent":true,"hints":"immer"})");
}

TEST_F(Startup, RemovesWhatAKilledSaveLeftBeforeLoading) {
  const auto leftover = dir.path() / ".alltag.json.00000000deadbeef.tmp";
  writeText(leftover, R"({"consent":tr)");
  Config stored = defaultConfig();
  stored.hints = HintMode::Every;
  start(stored);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_EQ(current(), stored);
}

TEST_F(Startup, WithoutConfigDirectoryTheFileGoesToTheTemporaryFolder) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  EXPECT_EQ(resolveConfigPath(std::nullopt), dir.path() / "tastora-app" / "alltag.json");
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(resolveConfigPath(dir.path()), dir.path() / "alltag.json");
}

TEST_F(Startup, TrayFailureFailsTheStart) {
  shell.configDir = dir.path();
  shell.trayError = "kein Infobereich";
  Service failing(shell, launcher);
  EXPECT_EQ(failing.setup({"tastora"}), MaybeError("kein Infobereich"));
}

using TrayActions = ServiceTest;

TEST_F(TrayActions, PauseWithoutConsentOpensTheTrainer) {
  start();
  service->trayMenuActivated("pause");
  EXPECT_EQ(log->joined(), "unminimize main, show main, focus main");
  EXPECT_FALSE(std::filesystem::exists(configFile()));
}

TEST_F(TrayActions, PauseTwiceReturnsToTheStartWritingTheFileEachTime) {
  start(consenting());
  service->trayMenuActivated("pause");
  EXPECT_TRUE(current().paused);
  EXPECT_EQ(shell.text("pause"), "Erfassung fortsetzen (Strg+Alt+P)");
  service->trayMenuActivated("pause");
  EXPECT_FALSE(current().paused);
  EXPECT_EQ(shell.text("pause"), "Erfassung pausieren (Strg+Alt+P)");
  EXPECT_EQ(log->joined(),
            "save, shared, relabel, hide overlay, emit alltag-status, "
            "save, shared, relabel, emit alltag-status");
}

TEST_F(TrayActions, HintsSwitchOffAndBackOnToPerMinute) {
  Config stored = defaultConfig();
  stored.hints = HintMode::Every;
  start(stored);
  service->trayMenuActivated("hints");
  EXPECT_EQ(current().hints, HintMode::Off);
  EXPECT_EQ(shell.text("hints"), "Hinweise einschalten");
  service->trayMenuActivated("hints");
  EXPECT_EQ(current().hints, HintMode::PerMinute);
  EXPECT_EQ(shell.text("hints"), "Hinweise ausschalten");
}

TEST_F(TrayActions, ExcludeAppendsTheObservedProgramOnce) {
  Config stored = consenting();
  stored.excluded = {"keepass.exe"};
  start(stored);
  service->trayMenuActivated("exclude");
  EXPECT_EQ(log->joined(), "") << "nothing observed yet";

  auto sink = launcher->sink();
  sink->programChanged("notepad.exe", true);
  EXPECT_EQ(shell.text("exclude"), "In notepad.exe nicht mehr erfassen");
  EXPECT_TRUE(shell.enabled("exclude"));
  sink->programChanged("winword.exe", false);
  sink->programChanged("", true);
  EXPECT_EQ(shell.text("exclude"), "In notepad.exe nicht mehr erfassen") << "kept as it was";

  shared().setLastProgram("notepad.exe");
  service->trayMenuActivated("exclude");
  service->trayMenuActivated("exclude");
  EXPECT_EQ(current().excluded, (std::vector<std::string>{"keepass.exe", "notepad.exe"}));
  EXPECT_EQ(shared().excluded(), current().excluded);
}

TEST_F(TrayActions, ExcludeSkipsAProgramTheListAlreadyMatches) {
  Config stored = consenting();
  stored.excluded = {"C:\\Tools\\NotePad"};
  start(stored);
  shared().setLastProgram("notepad.exe");
  service->trayMenuActivated("exclude");
  EXPECT_EQ(current().excluded, stored.excluded);
  EXPECT_EQ(log->joined(), "");
}

// The list stays one the file can hold: a full list, or a name longer than any list may keep, is
// left as it is (the next start would otherwise refuse the whole file).
TEST_F(TrayActions, ExcludeKeepsTheListWithinItsLimits) {
  Config full = consenting();
  full.excluded.clear();
  for (std::size_t i = 0; i < kMaxExcluded; ++i)
    full.excluded.push_back(std::to_string(i) + ".exe");
  Config one = consenting();
  one.excluded = {"keepass.exe"};
  const std::pair<Config, std::string> cases[] = {
      {full, "notepad.exe"},
      {one, std::string(kMaxProgramName - 4, 'x') + ".exe" + "x"},
  };
  for (const auto& [stored, program] : cases) {
    start(stored);
    shared().setLastProgram(program);
    service->trayMenuActivated("exclude");
    EXPECT_EQ(current().excluded, stored.excluded) << program;
    EXPECT_EQ(log->joined(), "") << program;
    service.reset();
  }
}

TEST_F(TrayActions, OpenAndIconClickShowTheTrainerAndUnknownIdsDoNothing) {
  start();
  service->trayMenuActivated("open");
  service->trayIconClicked();
  service->secondInstanceStarted();
  service->trayMenuActivated("Open");
  EXPECT_EQ(log->joined(),
            "unminimize main, show main, focus main, unminimize main, show main, focus main, "
            "unminimize main, show main, focus main");
}

TEST_F(TrayActions, QuitStopsCaptureThenExits) {
  start(consenting());
  service->trayMenuActivated("quit");
  EXPECT_EQ(log->joined(), "hide overlay, stop, exit 0");
  EXPECT_FALSE(running());
}

TEST_F(TrayActions, ThePagesQuitAfterItsLastBackupAlsoStopsCaptureThenExits) {
  start(consenting());
  ASSERT_TRUE(service->dispatch("beenden", "{}").ok());
  EXPECT_EQ(log->joined(), "hide overlay, stop, exit 0");
  EXPECT_FALSE(running());
}

TEST_F(TrayActions, MenuErrorsAreDroppedAndTextsStay) {
  start(consenting());
  std::filesystem::remove(configFile());
  std::filesystem::create_directories(configFile());  // saving now fails
  service->trayMenuActivated("hints");
  EXPECT_EQ(current().hints, HintMode::PerMinute);
  EXPECT_EQ(shell.text("hints"), "Hinweise ausschalten");
  // A pause is the one change kept in force unsaved: counting less is always safe.
  service->trayMenuActivated("pause");
  EXPECT_TRUE(current().paused);
  EXPECT_EQ(shell.text("pause"), "Erfassung fortsetzen (Strg+Alt+P)");
}

using CloseRequest = ServiceTest;

TEST_F(CloseRequest, WithConsentHidesInsteadOfClosing) {
  start(consenting());
  EXPECT_TRUE(service->closeRequested("main"));
  EXPECT_EQ(log->joined(), "hide main");
  EXPECT_TRUE(running());
}

TEST_F(CloseRequest, WithoutConsentStopsCaptureAndAllowsTheClose) {
  start(consenting());
  // Capture still runs, as after a save that failed half-way; the close must stop it.
  {
    auto state = service->state();
    MutexLock lock(state->configMutex);
    state->config.consent = false;
  }
  EXPECT_FALSE(service->closeRequested("main"));
  EXPECT_EQ(log->joined(), "hide overlay, stop");
  EXPECT_FALSE(running());
}

TEST_F(CloseRequest, OtherWindowsAreNotHandled) {
  start(consenting());
  EXPECT_FALSE(service->closeRequested("overlay"));
  EXPECT_EQ(log->joined(), "");
}

}  // namespace
}  // namespace tastora::testing
