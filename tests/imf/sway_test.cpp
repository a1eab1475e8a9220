#include "sway_ipc.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hint_bubble.hpp"
#include "tastora/capture/hint.hpp"

namespace tastora::imf {
namespace {

using capture::Point;
using capture::Rect;
namespace fs = std::filesystem;

// A window node as sway reports it: `rect` where the node sits (below its title bar), and
// `window_rect` where the program's surface starts inside it (after the left border).
std::string window(int id, bool focused, const char* rect, const char* windowRect, int pid,
                   const char* type = "con") {
  return std::string(R"({"id":)") + std::to_string(id) + R"(,"type":")" + type + R"(","focused":)" +
         (focused ? "true" : "false") + R"(,"rect":)" + rect + R"(,"window_rect":)" + windowRect +
         R"(,"pid":)" + std::to_string(pid) + R"(,"nodes":[],"floating_nodes":[]})";
}

// The root, the scratch output and one output with one workspace that holds `tiled` and
// `floating`.
std::string tree(const std::string& tiled, const std::string& floating,
                 bool workspaceFocused = false) {
  const char* full = R"({"x":0,"y":0,"width":1280,"height":800})";
  return std::string(R"({"id":1,"type":"root","focused":false,"rect":)") + full +
         R"(,"nodes":[{"id":2,"type":"output","name":"__i3","focused":false,"rect":)" + full +
         R"(,"nodes":[],"floating_nodes":[]},{"id":3,"type":"output","name":"HEADLESS-1",)" +
         R"("focused":false,"rect":)" + full + R"(,"nodes":[{"id":4,"type":"workspace",)" +
         R"("focused":)" + (workspaceFocused ? "true" : "false") + R"(,"rect":)" + full +
         R"(,"nodes":[)" + tiled + R"(],"floating_nodes":[)" + floating +
         R"(]}],"floating_nodes":[]}],"floating_nodes":[]})";
}

TEST(SwayTree, TheFocusedWindowsContentsStartAfterItsBorderAndTitle) {
  const auto left = window(5, false, R"({"x":0,"y":27,"width":640,"height":773})",
                           R"({"x":2,"y":0,"width":636,"height":771})", 100);
  const auto right = window(6, true, R"({"x":640,"y":27,"width":640,"height":773})",
                            R"({"x":2,"y":0,"width":636,"height":771})", 200);
  const auto split = std::string(R"({"id":7,"type":"con","focused":false,"rect":{"x":0,"y":0,)") +
                     R"("width":1280,"height":800},"nodes":[)" + left + "," + right +
                     R"(],"floating_nodes":[]})";
  const auto floating = window(8, true, R"({"x":328,"y":300,"width":624,"height":202})",
                               R"({"x":2,"y":0,"width":620,"height":200})", 300, "floating_con");
  struct Case {
    const char* name;
    std::string reply;
    std::optional<SwayWindow> expected;
  };
  const std::vector<Case> cases = {
      {"a tiled window in a split", tree(split, ""), SwayWindow{200, Rect{642, 27, 1278, 798}}},
      {"a floating window", tree(left, floating), SwayWindow{300, Rect{330, 300, 950, 500}}},
      {"a window without a process",
       tree(R"({"id":5,"type":"con","focused":true,"rect":{"x":0,"y":0,"width":10,"height":10},)"
            R"("window_rect":{"x":0,"y":0,"width":10,"height":10},"nodes":[]})",
            ""),
       SwayWindow{std::nullopt, Rect{0, 0, 10, 10}}},
      {"an empty workspace has the focus", tree("", "", true), std::nullopt},
      {"nothing has the focus", tree(left, ""), std::nullopt},
      {"a window without its rectangles",
       tree(R"({"id":5,"type":"con","focused":true,"pid":9,"nodes":[]})", ""), std::nullopt},
      {"not JSON", "{\"id\":1,", std::nullopt},
      {"not an object", "[]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(focusedWindow(c.reply), c.expected) << c.name;
}

TEST(SwayOutputs, OnlyActiveOutputsWithAnAreaCount) {
  const std::string reply =
      R"([{"name":"HEADLESS-1","active":true,"rect":{"x":0,"y":0,"width":1280,"height":800}},)"
      R"({"name":"HEADLESS-2","active":true,"rect":{"x":1280,"y":-100,"width":960,"height":540}},)"
      R"({"name":"OFF","active":false,"rect":{"x":0,"y":0,"width":0,"height":0}},)"
      R"({"name":"EMPTY","active":true,"rect":{"x":0,"y":0,"width":0,"height":0}},)"
      R"("garbage"])";
  EXPECT_EQ(activeOutputs(reply),
            (std::vector<SwayOutput>{{Rect{0, 0, 1280, 800}}, {Rect{1280, -100, 2240, 440}}}));
  EXPECT_TRUE(activeOutputs("{}").empty());
  EXPECT_TRUE(activeOutputs("[").empty());
}

// The window-relative caret of the focused field, moved by sway's window geometry and placed by
// the hint rule on the output around it: where the bubble goes.
TEST(SwayPlacement, TheBubbleGoesBesideTheCaretOnItsOutput) {
  const std::vector<SwayOutput> outputs = {{Rect{0, 0, 1280, 800}}, {Rect{1280, 0, 2240, 540}}};
  const SwayWindow tiled{42, Rect{2, 27, 1278, 798}};
  const SwayWindow second{42, Rect{1282, 27, 2238, 538}};
  struct Case {
    const char* name;
    Rect caret;  // in the window
    std::optional<Rect> field;
    SwayWindow window;
    std::uint32_t pid;
    std::optional<Point> expected;
  };
  const std::vector<Case> cases = {
      // The GTK 3 field of the sway test: its caret at the start, beside it inside the field.
      {"beside the caret", Rect{99, 24, 100, 42}, Rect{90, 16, 1260, 50}, tiled, 42,
       Point{130, 45}},
      {"the field's end is near: below its line", Rect{1200, 24, 1201, 42}, Rect{90, 16, 1260, 50},
       tiled, 42, Point{1108, 81}},
      {"in the output's bottom right corner: above the line", Rect{1200, 750, 1201, 768},
       std::nullopt, tiled, 42, Point{1126, 743}},
      {"on the second output", Rect{99, 24, 100, 42}, Rect{90, 16, 900, 50}, second, 42,
       Point{1410, 45}},
      {"the second output's right edge holds it", Rect{900, 480, 901, 498}, std::nullopt, second,
       42, Point{2086, 473}},
      {"the window belongs to another program", Rect{99, 24, 100, 42}, std::nullopt, tiled, 7,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto caret = onDesktop(c.caret, c.window, c.pid);
    const auto field = c.field ? onDesktop(*c.field, c.window, c.pid) : std::nullopt;
    std::optional<Point> at;
    if (caret) {
      const auto monitor = outputNear(outputs, Point{caret->left, caret->top});
      at = capture::placeHintWindow(caret, field, *monitor.workArea,
                                    capture::hintMetrics(*monitor.dpi / 96.0));
    }
    EXPECT_EQ(at, c.expected) << c.name;
  }
}

TEST(SwayPlacement, APointBetweenOutputsTakesTheNearest) {
  const std::vector<SwayOutput> outputs = {{Rect{0, 0, 1280, 800}}, {Rect{1400, 0, 2400, 600}}};
  EXPECT_EQ(outputNear(outputs, Point{1300, 10}).workArea, (Rect{0, 0, 1280, 800}));
  EXPECT_EQ(outputNear(outputs, Point{1390, 10}).workArea, (Rect{1400, 0, 2400, 600}));
  EXPECT_EQ(outputNear(outputs, Point{2000, 700}).workArea, (Rect{1400, 0, 2400, 600}));
  EXPECT_FALSE(outputNear({}, Point{0, 0}).workArea.has_value());
}

// A stand-in for sway's socket in a folder of the test's own: answers each connection's
// questions with the replies given, then closes it.
class FakeSway {
 public:
  explicit FakeSway(std::vector<std::string> replies) {
    folder_ = fs::temp_directory_path() / ("tastora-sway-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    path_ = (folder_ / "ipc.sock").string();
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    server_ = std::thread([this, replies = std::move(replies)] {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      for (const auto& reply : replies) {
        std::string header(kSwayHeaderSize, '\0');
        if (recv(client, header.data(), header.size(), MSG_WAITALL) !=
            static_cast<ssize_t>(header.size())) {
          break;
        }
        std::uint32_t type = 0;
        std::memcpy(&type, header.data() + 10, sizeof type);
        const auto message = swayMessage(type, reply);
        (void)!send(client, message.data(), message.size(), MSG_NOSIGNAL);
      }
      close(client);
    });
  }
  ~FakeSway() {
    shutdown(fd_, SHUT_RDWR);
    server_.join();
    close(fd_);
    fs::remove_all(folder_);
  }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  fs::path folder_;
  std::string path_;
  int fd_ = -1;
  std::thread server_;
};

TEST(SwayIpcSocket, AsksForTheTreeAndTheOutputsAndReadsTheReplies) {
  const auto focused = window(5, true, R"({"x":0,"y":27,"width":1280,"height":773})",
                              R"({"x":2,"y":0,"width":1276,"height":771})", 4242);
  std::vector<SwayOutput> outputs;
  std::optional<SwayWindow> found;
  {
    FakeSway sway(
        {tree(focused, ""), R"([{"active":true,"rect":{"x":0,"y":0,"width":1280,"height":800}}])"});
    SwayIpc ipc(sway.path());
    found = ipc.focusedWindow();
    outputs = ipc.outputs();
    // The stand-in has closed the connection; without sway there is no answer.
  }
  EXPECT_EQ(found, (SwayWindow{4242, Rect{2, 27, 1278, 798}}));
  EXPECT_EQ(outputs, (std::vector<SwayOutput>{{Rect{0, 0, 1280, 800}}}));
}

TEST(SwayIpcSocket, NoSwayNoAnswer) {
  SwayIpc nowhere("/nonexistent/tastora/sway.sock");
  EXPECT_FALSE(nowhere.focusedWindow().has_value());
  EXPECT_TRUE(nowhere.outputs().empty());
  EXPECT_FALSE(swayReplyLength("i3-ip").has_value());
  EXPECT_FALSE(swayReplyLength(std::string("x3-ipc") + std::string(8, '\0')).has_value());
  EXPECT_EQ(swayReplyLength(swayMessage(kSwayGetTree, "abc")), 3U);
}

TEST(BubbleFade, FadesInAtOnceAndOutAfterTheHintPagesPause) {
  using std::chrono::milliseconds;
  struct Case {
    int ms;
    double opacity;
    double shift;
    std::optional<int> next;
  };
  const std::vector<Case> cases = {
      {0, 0, 2, 16},
      {125, 0.8, 0.4, 16},
      {250, 1, 0, 2450},
      {2000, 1, 0, 700},
      {2700, 1, 0, 16},
      {2900, 0.2, 1.6, 16},
      {3100, 0, 2, std::nullopt},
      {3200, 0, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto frame = bubbleFrame(milliseconds{c.ms});
    EXPECT_NEAR(frame.opacity, c.opacity, 0.01) << c.ms;
    EXPECT_NEAR(frame.shift, c.shift, 0.02) << c.ms;
    const auto next = nextBubbleFrame(milliseconds{c.ms});
    EXPECT_EQ(next ? std::optional<int>(static_cast<int>(next->count())) : std::nullopt, c.next)
        << c.ms;
  }
}

}  // namespace
}  // namespace tastora::imf
