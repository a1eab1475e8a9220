// The Windows hook thread for real (built for Windows only; runs under Wine in CI): installation,
// handshake, events through the system's low-level hooks, and teardown.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>

#include "render.hpp"
#include "tastora/capture/hooks.hpp"
#include "tastora/capture/launcher.hpp"

namespace tastora::capture {
namespace {

using namespace std::chrono_literals;

class RecordingSink final : public CaptureSink {
 public:
  void key(const AlltagKeyEvent& event) override { add(testing::render(event)); }
  void pausedChanged(bool paused) override { add(testing::render(PausedChanged{paused})); }
  void programChanged(std::string_view, bool) override {}
  void showHint(std::string_view) override {}
  void placeHint(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void hideHint() override {}

  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return log_.size() >= count; });
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;
};

void send(std::initializer_list<INPUT> inputs) {
  std::vector<INPUT> list(inputs);
  SendInput(static_cast<UINT>(list.size()), list.data(), sizeof(INPUT));
}

INPUT mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

INPUT key(WORD scan, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = scan;
  input.ki.dwFlags = KEYEVENTF_SCANCODE | flags;
  return input;
}

TEST(WindowsHooks, InstallReportATeardownWithoutLeftovers) {
  auto launcher = makeNativeCaptureLauncher();
  auto shared = std::make_shared<CaptureShared>();
  shared->consent = true;
  auto sink = std::make_shared<RecordingSink>();
  auto launched = launcher->launchCapture(shared, sink, false);
  ASSERT_TRUE(launched.ok()) << launched.error();
  auto answer = launched.value().handshake.recvFor(5s);
  ASSERT_TRUE(answer.value);
  const auto* threadId = std::get_if<std::uint32_t>(&*answer.value);
  ASSERT_TRUE(threadId) << std::get<std::string>(*answer.value);
  launched.value().wake.reset();

  // Software input: the click still ends a typing sequence, the key is not the user's typing.
  shared->allowed = true;
  send({key(0x1E, 0), key(0x1E, KEYEVENTF_KEYUP)});
  send({mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)});
  ASSERT_TRUE(sink->waitFor(1));
  ASSERT_EQ(sink->log().size(), 1u);
  EXPECT_TRUE(sink->log().front().starts_with("break ")) << sink->log().front();
  EXPECT_FALSE(shared->allowed.load()) << "the click cleared it";

  launcher->clearHookSlot();
  launched.value().hookThread->postQuit(*threadId);
  launched.value().hookThread->join();
  launcher.reset();
  EXPECT_EQ(liveCaptureThreads(), 0);
  send({mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)});
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sink->log().size(), 1u) << "no hook after the teardown";
}

}  // namespace
}  // namespace tastora::capture
