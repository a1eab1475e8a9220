// The one path every configuration change takes, and the reset.

#include <gtest/gtest.h>

#include "service_fixture.hpp"

namespace tastora::testing {
namespace {

using ApplyConfig = ServiceTest;

TEST_F(ApplyConfig, ConsentStartsCaptureBeforeSavingThenSwitchesAutostartAndNotifies) {
  start();
  Config next = consenting();
  next.autostart = true;
  const auto result = service->applyConfig(next);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(log->joined(), "start, save, shared, autostart on, relabel, emit alltag-status");
  EXPECT_EQ(readText(configFile()), configToFileText(next));
  EXPECT_EQ(current(), next);
  EXPECT_TRUE(shared().consent.load());
  EXPECT_TRUE(running());
  EXPECT_EQ(shell.text("pause"), "Erfassung pausieren (Strg+Alt+P)");
}

TEST_F(ApplyConfig, WithdrawingConsentSavesFirstThenStopsAndHidesTheHint) {
  start(consenting());
  ASSERT_TRUE(running());
  Config next = current();
  next.consent = false;
  ASSERT_TRUE(service->applyConfig(next).ok());
  EXPECT_EQ(log->joined(),
            "save, shared, hide overlay, stop, relabel, hide overlay, emit alltag-status");
  EXPECT_FALSE(running());
  EXPECT_FALSE(shared().allowed.load());
  EXPECT_EQ(shell.text("pause"), "Alltagsmodus einschalten …");
}

TEST_F(ApplyConfig, ChangingOnlyHintsWhileRunningNeitherRestartsNorHides) {
  start(consenting());
  Config next = current();
  next.hints = HintMode::Off;
  ASSERT_TRUE(service->applyConfig(next).ok());
  EXPECT_EQ(log->joined(), "save, shared, relabel, emit alltag-status");
  EXPECT_EQ(shared().hintMode(), HintMode::Off);
  EXPECT_EQ(shell.text("hints"), "Hinweise einschalten");
  EXPECT_EQ(launcher->launches(), 1);
}

TEST_F(ApplyConfig, PausingHidesTheHintWindow) {
  start(consenting());
  Config next = current();
  next.paused = true;
  ASSERT_TRUE(service->applyConfig(next).ok());
  EXPECT_EQ(log->joined(), "save, shared, relabel, hide overlay, emit alltag-status");
  EXPECT_TRUE(shared().paused.load());
  EXPECT_TRUE(running()) << "a pause keeps the threads";
}

// Every way a capture start can fail: the text reaches the caller unchanged, and nothing is
// saved, shared or switched.
struct StartFailure {
  const char* name;
  void (*arrange)(FakeShell&, FakeLauncher&);
  const char* error;
  const char* log;
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class ApplyConfigStartFails : public ServiceTest,
                              public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ApplyConfigStartFails, ReturnsTheErrorAndChangesNothing) {
  start();
  GetParam().arrange(shell, *launcher);
  Config next = consenting();
  next.autostart = true;
  const auto result = service->applyConfig(next);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_EQ(log->joined(), GetParam().log);
  EXPECT_FALSE(std::filesystem::exists(configFile()));
  EXPECT_EQ(current(), defaultConfig());
  EXPECT_FALSE(shared().consent.load());
  EXPECT_FALSE(running());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyConfigStartFails,
    ::testing::Values(
        StartFailure{"LaunchRefused",
                     [](FakeShell&, FakeLauncher& l) { l.launchError = "Zu viele Threads"; },
                     "Zu viele Threads", "start"},
        StartFailure{"HooksNotInstalled",
                     [](FakeShell&, FakeLauncher& l) { l.answer = FakeLauncher::Answer::Error; },
                     "Der Tastatur-Hook konnte nicht eingerichtet werden. (Zugriff verweigert)",
                     "start"},
        StartFailure{
            "HookThreadEndsSilently",
            [](FakeShell&, FakeLauncher& l) { l.answer = FakeLauncher::Answer::EndWithoutAnswer; },
            "Der Tastatur-Hook hat nicht geantwortet.", "start"},
        StartFailure{"HandshakeTimesOut",
                     [](FakeShell&, FakeLauncher& l) { l.answer = FakeLauncher::Answer::Late; },
                     "Der Tastatur-Hook hat nicht geantwortet.", "start"},
        StartFailure{"OverlayNotCreated",
                     [](FakeShell& s, FakeLauncher&) { s.overlayCreateError = "kein Fenster"; },
                     "Hinweisfenster konnte nicht erzeugt werden: kein Fenster", ""},
        StartFailure{"OverlayWithoutHandle",
                     [](FakeShell& s, FakeLauncher&) { s.overlayHandleError = "kein Handle"; },
                     "Hinweisfenster-Handle fehlt: kein Handle", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplyConfig, SaveFailureKeepsTheOldConfigurationEverywhere) {
  writeText(dir.path() / "plain", "a file where the folder should be");
  shell.configDir = dir.path() / "plain";
  start();
  Config next = consenting();
  next.autostart = true;
  next.excluded = {"x.exe"};
  const auto result = service->applyConfig(next);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Einstellungen konnten nicht gespeichert werden: ", 0), 0u)
      << result.error();
  EXPECT_GT(result.error().size(), 49u) << "the file system's reason follows";
  EXPECT_EQ(log->joined(), "start") << "no autostart switch, relabel or event";
  EXPECT_EQ(current(), defaultConfig());
  EXPECT_FALSE(shared().consent.load());
  EXPECT_EQ(shared().excluded(), defaultExcluded());
  EXPECT_TRUE(running()) << "the started capture stays started but reports nothing";
}

TEST_F(ApplyConfig, AReadOnlyFileIsNotReplacedAndThePageHearsWhy) {
  start(defaultConfig());
  const std::string before = readText(configFile());
  std::filesystem::permissions(configFile(), std::filesystem::perms(0444));
  Config next = defaultConfig();
  next.hints = HintMode::Off;
  const auto result = service->applyConfig(next);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Einstellungen konnten nicht gespeichert werden: " +
                                std::make_error_code(std::errc::permission_denied).message());
  EXPECT_EQ(readText(configFile()), before);
  EXPECT_EQ(current(), defaultConfig());
}

// The pause hotkey has stopped the counting before its change is saved. When the save fails, the
// pause stays in force and everything says so; a pause that cannot be lifted stays as well.
TEST_F(ApplyConfig, APauseThatCannotBeSavedStaysInForceEverywhere) {
  struct Case {
    const char* name;
    bool pausedBefore;
    bool hotkeySays;
  };
  const Case cases[] = {{"pausing", false, true}, {"resuming", true, false}};
  for (const auto& c : cases) {
    Config stored = consenting();
    stored.paused = c.pausedBefore;
    start(stored);
    std::filesystem::permissions(configFile(), std::filesystem::perms(0444));
    const auto eventsBefore = shell.events().size();
    shared().paused = c.hotkeySays;
    launcher->sink()->pausedChanged(c.hotkeySays);

    EXPECT_TRUE(shared().paused.load()) << c.name;
    EXPECT_TRUE(current().paused) << c.name;
    EXPECT_EQ(shell.text("pause"), "Erfassung fortsetzen (Strg+Alt+P)") << c.name;
    EXPECT_EQ(shell.events().size() > eventsBefore, !c.pausedBefore)
        << c.name << ": the page hears of a pause it did not know";

    std::filesystem::permissions(configFile(), std::filesystem::perms(0644));
    Config next = current();
    next.hints = HintMode::Off;
    ASSERT_TRUE(service->applyConfig(next).ok()) << c.name;
    EXPECT_TRUE(loadConfig(configFile()).paused) << c.name << ": the next save says paused";
    service.reset();
  }
}

TEST_F(ApplyConfig, AutostartFailureOnlyWritesOneDiagnosticLine) {
  start();
  shell.autostartError = "Zugriff verweigert";
  Config next = defaultConfig();
  next.autostart = true;
  ASSERT_TRUE(service->applyConfig(next).ok());
  EXPECT_EQ(diagnosticLines(), std::vector<std::string>{"Autostart: Zugriff verweigert"});
  EXPECT_TRUE(current().autostart);
  EXPECT_TRUE(loadConfig(configFile()).autostart);
  // The shared record holds no autostart, and no hint window exists yet to be hidden.
  EXPECT_EQ(log->joined(), "save, autostart on, relabel, emit alltag-status");
}

TEST_F(ApplyConfig, UnchangedAutostartIsNotSwitched) {
  Config stored = defaultConfig();
  stored.autostart = true;
  start(stored);
  Config next = stored;
  next.hints = HintMode::Every;
  ASSERT_TRUE(service->applyConfig(next).ok());
  EXPECT_EQ(log->joined().find("autostart"), std::string::npos);
}

using Reset = ServiceTest;

TEST_F(Reset, StopsCaptureRestoresDefaultsAndSwitchesAutostartOff) {
  Config stored = consenting();
  stored.autostart = true;
  stored.hints = HintMode::Off;
  stored.excluded = {"eigenes.exe"};
  start(stored);
  shared().setTip("Achte auf das ö");
  shared().setLastProgram("notepad.exe");
  shared().allowed.store(true);

  const auto result = service->dispatch("alltag_reset", "{}");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), configToJson(defaultConfig()));
  // The probe notes file and shared changes at the next shell call, so both show up together.
  EXPECT_EQ(log->joined(),
            "hide overlay, stop, save, shared, autostart off, relabel, hide overlay, "
            "emit alltag-status");
  EXPECT_EQ(readText(configFile()), configToFileText(defaultConfig()));
  EXPECT_EQ(current(), defaultConfig());
  EXPECT_FALSE(running());
  EXPECT_FALSE(shared().tip());
  EXPECT_EQ(shared().lastProgram(), "");
  EXPECT_FALSE(shared().allowed.load());
  EXPECT_EQ(shared().excluded(), defaultExcluded());
  EXPECT_EQ(shared().hintMode(), HintMode::PerMinute);
  EXPECT_EQ(shell.text("pause"), "Alltagsmodus einschalten …");
  EXPECT_EQ(shell.text("hints"), "Hinweise ausschalten");
}

TEST_F(Reset, SaveFailureReturnsTheErrorAndKeepsTheConfiguration) {
  writeText(dir.path() / "plain", "x");
  shell.configDir = dir.path() / "plain";
  start();
  const auto result = service->dispatch("alltag_reset", "");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Einstellungen konnten nicht gespeichert werden: ", 0), 0u);
  EXPECT_EQ(log->joined().find("autostart"), std::string::npos);
  EXPECT_EQ(log->joined().find("emit"), std::string::npos);
}

}  // namespace
}  // namespace tastora::testing
