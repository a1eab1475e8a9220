#include "tastora/capture.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tastora/channel.hpp"

namespace tastora {
namespace {

using namespace std::chrono_literals;

TEST(KeyEventJson, WritesOnlyTheKeysOfItsKind) {
  using Kind = AlltagKeyEvent::Kind;
  EXPECT_EQ(
      keyEventToJson({Kind::Key, "KeyA", true, false, true, 4294967295u}),
      R"({"kind":"key","code":"KeyA","shift":true,"altgr":false,"caps":true,"t":4294967295})");
  // The level where the keyboard map told it: a number, never the character.
  EXPECT_EQ(
      keyEventToJson({Kind::Key, "KeyQ", false, true, false, 7, 3}),
      R"({"kind":"key","code":"KeyQ","shift":false,"altgr":true,"caps":false,"level":3,"t":7})");
  EXPECT_EQ(keyEventToJson({Kind::Backspace, "", false, false, false, 12, 1}),
            R"({"kind":"backspace","t":12})");
  EXPECT_EQ(keyEventToJson({Kind::Break, "", true, true, true, 0}), R"({"kind":"break","t":0})");
}

TEST(Channel, ClosesWhenTheLastSenderIsGoneAfterDraining) {
  auto [sender, receiver] = makeChannel<int>();
  Sender<int> copy = sender;
  ASSERT_TRUE(sender.send(1));
  sender.reset();
  ASSERT_TRUE(copy.send(2));
  EXPECT_EQ(receiver.recvFor(10ms).status, RecvStatus::Value);
  copy.reset();
  const auto second = receiver.recv();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, 2);
  EXPECT_FALSE(receiver.recv()) << "closed and drained";
  EXPECT_EQ(receiver.recvFor(1s).status, RecvStatus::Closed) << "no waiting once closed";
}

TEST(Channel, TimedReceiveTimesOutAndSendFailsWithoutReceiver) {
  auto [sender, receiver] = makeChannel<int>();
  EXPECT_EQ(receiver.recvFor(20ms).status, RecvStatus::Timeout);
  receiver.reset();
  EXPECT_FALSE(sender.send(3));
}

TEST(Channel, WaitingReceiverWakesForMessagesFromOtherThreads) {
  auto [sender, receiver] = makeChannel<int>();
  std::vector<std::jthread> producers;
  producers.reserve(4);
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([s = sender, p] {
      for (int i = 0; i < 250; ++i) s.send(p * 1000 + i);
    });
  }
  sender.reset();
  int count = 0;
  std::vector<int> lastOf(4, -1);
  while (auto value = receiver.recv()) {
    ++count;
    const int producer = *value / 1000;
    EXPECT_GT(*value % 1000, lastOf[producer]) << "order per sender kept";
    lastOf[producer] = *value % 1000;
  }
  EXPECT_EQ(count, 1000);
}

// Records what the forwarding loop hands on.
class RecordingSink final : public CaptureSink {
 public:
  void key(const AlltagKeyEvent& event) override { log += keyEventToJson(event) + "\n"; }
  void pausedChanged(bool paused) override { log += paused ? "paused\n" : "resumed\n"; }
  void programChanged(std::string_view, bool) override {}
  void showHint(std::string_view) override {}
  void placeHint(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void hideHint() override {}
  std::string log;
};

TEST(Forwarding, HandsMessagesOnInOrderAndEndsWhenClosed) {
  auto [sender, receiver] = makeChannel<CaptureMessage>();
  auto sink = std::make_shared<RecordingSink>();
  using Kind = AlltagKeyEvent::Kind;
  sender.send(AlltagKeyEvent{Kind::Key, "KeyQ", false, false, false, 1});
  sender.send(PausedChanged{true});
  sender.send(AlltagKeyEvent{Kind::Break, "", false, false, false, 2});
  sender.reset();
  forwardCaptureMessages(std::move(receiver), sink);  // returns because the channel is closed
  EXPECT_EQ(sink->log,
            "{\"kind\":\"key\",\"code\":\"KeyQ\",\"shift\":false,\"altgr\":false,\"caps\":false,"
            "\"t\":1}\n"
            "paused\n"
            "{\"kind\":\"break\",\"t\":2}\n");
}

}  // namespace
}  // namespace tastora
