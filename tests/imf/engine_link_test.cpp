#include "engine_link.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../capture/render.hpp"
#include "engine_reporter.hpp"
#include "imf_platform.hpp"
#include "linux_route.hpp"
#include "report_socket.hpp"
#include "tastora/capture/hooks.hpp"

namespace tastora::imf {
namespace {

using capture::testing::joined;
using capture::testing::render;
namespace fs = std::filesystem;

// Records through the program's side into the capture core's hook procedures, with consent given
// and the focused field allowed; the messages on the capture channel, rendered.
class DeliverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shared_ = std::make_shared<CaptureShared>();
    shared_->consent = true;
    shared_->allowed = true;
    auto [capture, messages] = makeChannel<CaptureMessage>();
    auto [wake, wakes] = makeChannel<WakeSignal>();
    messages_ = std::move(messages);
    wakes_ = std::move(wakes);
    capture::hookSlot().replace(
        std::make_shared<capture::HookState>(std::move(capture), std::move(wake), shared_, false));
    link_.connected(true);
  }
  void TearDown() override { capture::hookSlot().clear(); }

  std::string feed(const std::vector<Record>& records) {
    for (const auto& record : records) deliverRecord(record, link_);
    std::vector<std::string> out;
    while (auto message = messages_.tryRecv()) out.push_back(render(*message));
    return joined(out);
  }
  int wakesTaken() {
    int count = 0;
    while (wakes_.tryRecv()) ++count;
    return count;
  }

  static Key down(std::uint16_t code, std::uint32_t t, std::uint8_t flags = 0) {
    return Key{code, flags, t};
  }
  static Key up(std::uint16_t code, std::uint32_t t, std::uint8_t flags = 0) {
    return Key{code, static_cast<std::uint8_t>(flags | kKeyRelease), t};
  }

  std::shared_ptr<CaptureShared> shared_;
  Receiver<CaptureMessage> messages_;
  Receiver<WakeSignal> wakes_;
  EngineLink link_;
};

TEST_F(DeliverTest, KeysAreNamedByPositionAsTheHooksNameThem) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"plain letter", {down(30, 100), up(30, 150)}, "key KeyA 100"},
      {"shift held",
       {down(42, 100), down(16, 110), up(16, 120), up(42, 130)},
       "key KeyQ shift 110"},
      {"AltGr (right Alt) is level 3", {down(100, 100), down(16, 110)}, "key KeyQ altgr 110"},
      {"caps lock taken from the record", {down(30, 100, kKeyCapsLock)}, "key KeyA caps 100"},
      {"backspace, also repeated", {down(14, 100), down(14, 130)}, "backspace 100 · backspace 130"},
      {"letter repeat counts once", {down(30, 100), down(30, 130)}, "key KeyA 100"},
      {"arrow is a break", {down(105, 100)}, "break 100"},
      {"German keys by position",
       {down(39, 100), down(12, 110)},
       "key Semicolon 100 · key Minus 110"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.records), c.expected) << c.name;
    // Release whatever the case left held.
    for (const std::uint16_t code : {42, 100, 30, 14, 16, 39, 12, 105}) {
      deliverRecord(up(code, 0), link_);
    }
    feed({});
  }
}

TEST_F(DeliverTest, ANewFieldOrAResetBreaksTypingButAMovedCaretDoesNot) {
  EXPECT_EQ(feed({Focus{kFocusIn | kFocusNew | kFocusCaret, 60, 120, 0, 32, 200}}), "break 200");
  EXPECT_EQ(wakesTaken(), 1);
  EXPECT_EQ(link_.facts().caret, (capture::Rect{60, 120, 61, 152}));

  shared_->allowed = true;
  EXPECT_EQ(feed({Focus{kFocusIn | kFocusCaret, 70, 120, 0, 32, 210}}), "");
  EXPECT_EQ(wakesTaken(), 0);
  EXPECT_EQ(link_.facts().caret, (capture::Rect{70, 120, 71, 152}));

  EXPECT_EQ(feed({Interrupt{300}}), "break 300");
  shared_->allowed = true;
  // A field that turns out private is a change too: the watcher must look again.
  EXPECT_EQ(feed({Focus{kFocusIn | kFocusPassword, 0, 0, 0, 0, 400}}), "break 400");
  EXPECT_TRUE(link_.facts().privateField);
  EXPECT_FALSE(link_.facts().caret);
}

TEST_F(DeliverTest, PauseChordTogglesThePauseAndLeavesNoModifierHeld) {
  EXPECT_EQ(feed({PauseHotkey{500}}), "break 500 · paused on");
  EXPECT_TRUE(shared_->paused);
  EXPECT_EQ(feed({PauseHotkey{600}}), "break 600 · paused off");
  EXPECT_FALSE(shared_->paused);
  shared_->allowed = true;
  // Control and Alt are up again: a letter after the chord is typing, not a shortcut.
  EXPECT_EQ(feed({down(30, 700)}), "key KeyA 700");
}

TEST_F(DeliverTest, PauseChordResumesAfterAPauseWhoseReleasesTheEngineKeptBack) {
  // Paused through the open gate: the chord's presses reach the core, then the gate closes and
  // the releases never come.
  EXPECT_EQ(feed({down(29, 100), down(56, 110), down(25, 120)}), "break 120 · paused on");
  EXPECT_EQ(feed({PauseHotkey{900}}), "break 900 · paused off");
  // Opening the gate again starts from released keys as well.
  feed({down(42, 950)});
  forgetPressedKeys();
  shared_->allowed = true;
  EXPECT_EQ(feed({down(30, 1000)}), "key KeyA 1000");
}

TEST(EngineGate, KeysOnlyWhileOpenAndNotPrivateThePauseChordAlways) {
  struct Case {
    bool open;
    std::uint8_t flags;
    bool chord;
    KeyReport expected;
  };
  const std::vector<Case> cases = {
      {true, kFocusIn, false, KeyReport::Key},
      {true, kFocusIn, true, KeyReport::Key},  // the program sees the chord in the keys
      {false, kFocusIn, false, KeyReport::Nothing},
      {false, kFocusIn, true, KeyReport::PauseHotkey},
      {true, kFocusIn | kFocusPassword, false, KeyReport::Nothing},
      {true, kFocusIn | kFocusPin, false, KeyReport::Nothing},
      {true, kFocusIn | kFocusSensitive, false, KeyReport::Nothing},
      {true, kFocusIn | kFocusPassword, true, KeyReport::PauseHotkey},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decideKeyReport(c.open, c.flags, c.chord), c.expected)
        << c.open << " " << int(c.flags) << " " << c.chord;
  }
}

TEST(RecordRing, DropsWhatDoesNotFitAndKeepsOrder) {
  RecordRing ring;
  const std::uint8_t byte = 7;
  for (std::size_t i = 0; i < RecordRing::kSlots; ++i) ASSERT_TRUE(ring.push(&byte, 1));
  EXPECT_FALSE(ring.push(&byte, 1));
  ASSERT_TRUE(ring.pop());
  const std::array<std::uint8_t, 2> last{1, 2};
  EXPECT_TRUE(ring.push(last.data(), last.size()));
  for (std::size_t i = 1; i < RecordRing::kSlots; ++i) ASSERT_TRUE(ring.pop());
  const auto slot = ring.pop();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->size, 2);
  EXPECT_FALSE(ring.pop());
  EXPECT_FALSE(ring.push(last.data(), RecordRing::kSlotSize + 1));
}

// The engine's reporter against a program side played by the test over the real socket.
class ReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tastora-imf-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
  }
  void TearDown() override { fs::remove_all(runtime_); }

  std::unique_ptr<EngineReporter> reporter() {
    return std::make_unique<EngineReporter>(runtime_, "ibus",
                                            [this](const std::optional<std::string>& hint) {
                                              std::lock_guard lock(mutex_);
                                              hints_.push_back(hint.value_or("(hide)"));
                                              changed_.notify_all();
                                            });
  }

  // What the program receives until `count` records are there or two seconds pass.
  std::vector<Record> receive(int fd, std::size_t count) {
    std::vector<Record> out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::array<char, 512> buffer{};
    while (out.size() < count && std::chrono::steady_clock::now() < until) {
      const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got > 0) reader_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      while (auto record = reader_.next()) out.push_back(*record);
      if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
  }

  template <class Predicate>
  static bool eventually(Predicate predicate) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!predicate()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  UniqueFd acceptEngine(int listening) {
    UniqueFd program;
    eventually([&] {
      program = acceptSameUser(listening);
      return program.valid();
    });
    return program;
  }

  std::string runtime_;
  RecordReader reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> hints_;
};

TEST_F(ReporterTest, WithoutTheProgramKeysAreDroppedAndNothingWaits) {
  auto engine = reporter();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) engine->key(30, 0, false, static_cast<std::uint32_t>(i));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(engine->connected());
  EXPECT_EQ(engine->sent(), 0U);
}

TEST_F(ReporterTest, ReportsKeysOnlyThroughAnOpenGateAndShowsTheProgramsHints) {
  auto listening = listenReportSocket(runtime_);
  ASSERT_TRUE(listening);
  auto engine = reporter();
  engine->focus(Focus{kFocusIn | kFocusNew, 0, 0, 0, 0, 1});
  const auto program = acceptEngine(listening.value().get());
  ASSERT_TRUE(program.valid());
  ASSERT_TRUE(eventually([&] { return engine->connected(); }));
  auto got = receive(program.get(), 2);
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(std::get<Hello>(got[0]).framework, "ibus");
  EXPECT_EQ(std::get<Focus>(got[1]).flags, kFocusIn | kFocusNew);

  // Closed gate: a key goes nowhere, the pause chord does.
  engine->key(30, 0, false, 10);
  engine->key(25, 0, true, 11);
  got = receive(program.get(), 1);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0], Record(PauseHotkey{11}));

  const std::string open = encode(Gate{true});
  ASSERT_EQ(send(program.get(), open.data(), open.size(), MSG_NOSIGNAL), ssize_t(open.size()));
  ASSERT_TRUE(eventually([&] { return engine->gateOpen(); }));
  engine->key(30, kKeyShift, false, 12);
  got = receive(program.get(), 1);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0], Record(Key{30, kKeyShift, 12}));

  // A password field shuts the keys out again, whatever the gate says.
  engine->focus(Focus{kFocusIn | kFocusPassword, 0, 0, 0, 0, 13});
  engine->key(30, 0, false, 14);
  got = receive(program.get(), 2);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(std::get<Focus>(got[0]).flags, kFocusIn | kFocusPassword);

  std::string hints = encode(ShowHint{"Übe „ö“"}) + encode(HideHint{});
  ASSERT_EQ(send(program.get(), hints.data(), hints.size(), MSG_NOSIGNAL), ssize_t(hints.size()));
  std::unique_lock lock(mutex_);
  ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(2), [&] { return hints_.size() == 2; }));
  EXPECT_EQ(hints_, (std::vector<std::string>{"Übe „ö“", "(hide)"}));
}

TEST_F(ReporterTest, AProgramThatGoesAwayClosesTheGateAndHidesTheHint) {
  auto listening = listenReportSocket(runtime_);
  ASSERT_TRUE(listening);
  auto engine = reporter();
  {
    const auto program = acceptEngine(listening.value().get());
    ASSERT_TRUE(program.valid());
    const std::string open = encode(Gate{true});
    ASSERT_EQ(send(program.get(), open.data(), open.size(), MSG_NOSIGNAL), ssize_t(open.size()));
    ASSERT_TRUE(eventually([&] { return engine->gateOpen(); }));
  }
  ASSERT_TRUE(eventually([&] { return !engine->connected() && !engine->gateOpen(); }));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(hints_, (std::vector<std::string>{"(hide)"}));
}

// A sink that records what reaches it.
class RecordingSink final : public CaptureSink {
 public:
  void key(const AlltagKeyEvent&) override {}
  void pausedChanged(bool) override {}
  void programChanged(std::string_view, bool) override {}
  void showHint(std::string_view text) override { calls.push_back("show " + std::string(text)); }
  void placeHint(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    calls.push_back("place");
  }
  void hideHint() override { calls.push_back("hide"); }
  std::vector<std::string> calls;
};

TEST(EngineHintPresenter, HintGoesToTheEngineOnceItCanBePlacedNeverToTheWindow) {
  auto window = std::make_shared<RecordingSink>();
  auto presenter = engineHintPresenter(window);
  engineLink().connected(true);
  engineLink().takeQueued();

  presenter->showHint("Übe „ä“");
  EXPECT_TRUE(engineLink().takeQueued().empty());
  presenter->placeHint(10, 20, 150, 30);
  presenter->placeHint(12, 20, 150, 30);  // later passes move nothing
  presenter->hideHint();
  EXPECT_EQ(engineLink().takeQueued(), (std::vector<Record>{ShowHint{"Übe „ä“"}, HideHint{}}));
  EXPECT_TRUE(window->calls.empty());

  // Without an engine the hint goes nowhere.
  engineLink().connected(false);
  presenter->showHint("Übe „ä“");
  presenter->placeHint(10, 20, 150, 30);
  EXPECT_TRUE(engineLink().takeQueued().empty());
}

TEST(EngineFacts, RouteAndHintAnchorFollowTheConnectedFramework) {
  struct Case {
    const char* name;
    EngineFacts facts;
    const char* route;
    std::optional<capture::Rect> anchor;
  };
  const capture::Rect caret{68, 120, 69, 152};
  const capture::Rect standIn{0, 0, 1, 1};
  const std::vector<Case> cases{
      {"no engine", {}, "wayland", std::nullopt},
      {"IBus with the caret", {true, "ibus", true, false, caret, 1}, "ibus", caret},
      // GNOME's shell places nothing without a caret; the hint waits for one.
      {"IBus without a caret", {true, "ibus", true, false, std::nullopt, 1}, "ibus", std::nullopt},
      {"Fcitx 5 in a field", {true, "fcitx5", true, false, std::nullopt, 1}, "fcitx5", standIn},
      {"Fcitx 5 with a caret", {true, "fcitx5", true, false, caret, 1}, "fcitx5", caret},
      {"Fcitx 5 without a field",
       {true, "fcitx5", false, false, std::nullopt, 1},
       "fcitx5",
       std::nullopt},
      {"connected, no hello yet", {true, "", true, false, std::nullopt, 1}, "ibus", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(routeName(c.facts), c.route) << c.name;
    EXPECT_EQ(hintAnchor(c.facts), c.anchor) << c.name;
  }
}

// GNOME's shell tells the engine the field first and its caret a moment later; a hint placed in
// between would not be shown at all.
TEST(EngineFacts, AHintWaitsForTheCaretOfAFieldJustFocusedButNotForOneThatNeverComes) {
  const capture::Rect caret{60, 120, 61, 152};
  EngineLink link;
  link.connected(true);
  link.hello(Hello{kProtocolVersion, "ibus"});
  link.focus(Focus{kFocusIn | kFocusNew, 0, 0, 0, 0, 100});
  std::thread shell([&link] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    link.focus(Focus{kFocusIn | kFocusCaret, 60, 120, 0, 32, 130});
  });
  EXPECT_EQ(link.factsOnceAnchored(std::chrono::seconds(10)).caret, caret);
  shell.join();

  link.focus(Focus{kFocusIn | kFocusNew, 0, 0, 0, 0, 200});
  EXPECT_FALSE(link.factsOnceAnchored(std::chrono::milliseconds(50)).caret);

  // Nothing to wait for: no field, or a framework that gives no caret under Wayland. A wait here
  // would hold every placement pass; the test would hang.
  link.focus(Focus{0, 0, 0, 0, 0, 300});
  EXPECT_FALSE(link.factsOnceAnchored(std::chrono::hours(1)).focused);
  link.hello(Hello{kProtocolVersion, "fcitx5"});
  link.focus(Focus{kFocusIn | kFocusNew, 0, 0, 0, 0, 400});
  EXPECT_EQ(hintAnchor(link.factsOnceAnchored(std::chrono::hours(1))), (capture::Rect{0, 0, 1, 1}));
}

TEST(LinuxRoute, WaylandSessionsTakeTheInputMethodRoute) {
  struct Case {
    x11::SessionEnvironment environment;
    LinuxRoute expected;
  };
  const std::vector<Case> cases = {
      {{"wayland", "wayland-0", ":0"}, LinuxRoute::InputMethod},
      {{"wayland", "", ""}, LinuxRoute::InputMethod},
      {{"x11", "", ":0"}, LinuxRoute::X11},
      // A nested Wayland compositor inside an X11 session is the X11 user's window.
      {{"x11", "wayland-1", ":0"}, LinuxRoute::X11},
      {{"", "wayland-0", ""}, LinuxRoute::InputMethod},
      {{"", "", ":1"}, LinuxRoute::X11},
      {{"tty", "", ""}, LinuxRoute::X11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseLinuxRoute(c.environment), c.expected)
        << c.environment.sessionType << "/" << c.environment.waylandDisplay;
  }
}

}  // namespace
}  // namespace tastora::imf
