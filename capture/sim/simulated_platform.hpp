#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tastora/capture/platform.hpp"

namespace tastora::capture::sim {

// Reads of the focused element that can be made to fail.
enum Read : unsigned {
  kReadKind = 1u << 0,
  kReadPassword = 1u << 1,
  kReadEnabled = 1u << 2,
  kReadReadOnly = 1u << 3,
  kReadProcessId = 1u << 4,
  kReadRect = 1u << 5,
  kReadCompare = 1u << 6,
  kReadProcessPath = 1u << 7,
  kReadCaret = 1u << 8,
};

// A focused element of the simulated desktop.
struct SimElement {
  ElementKind kind = ElementKind::Edit;
  std::string program = "C:\\Programme\\Editor\\notepad.exe";
  bool ownProcess = false;  // a field of the trainer itself
  bool password = false;
  bool enabled = true;
  ReadOnly readOnly = ReadOnly::Writable;
  std::optional<Rect> rect;
  // The caret range's rectangles (x, y, width, height groups), then those of the range widened
  // to one character; nullopt: the element offers no caret.
  std::optional<std::vector<double>> caretRange;
  std::optional<std::vector<double>> caretCharacter;
  unsigned failing = 0;  // Read bits
};

struct SimMonitor {
  Rect bounds;
  std::optional<Rect> workArea;  // nullopt: the monitor information cannot be read
  std::optional<double> dpi;     // nullopt: the DPI query fails
};

enum class HookAnswer : std::uint8_t { ThreadId, EndWithoutAnswer, Late };

// How the next hook threads and focus watchers behave.
struct SimFaults {
  std::optional<std::string> keyboardHook;  // the system's text when installing fails
  std::optional<std::string> mouseHook;
  bool focusEventHook = false;  // true: installing it fails
  bool foregroundEventHook = false;
  HookAnswer answer = HookAnswer::ThreadId;
  std::chrono::milliseconds lateBy{300};
  std::string refuseThread;  // a thread of this name cannot be created
  bool automationMissing = false;
  // How long asking for the focused element takes, in real time: a slow program being asked.
  std::chrono::milliseconds examinationTakes{0};
};

enum class Button : std::uint8_t { Left, Right, Middle, X1 };

// A desktop in memory: hook threads with message queues to which the test's key, mouse and
// window events are posted (like the system's hooks deliver them), a focused element, a system
// caret and monitors, a clock that can jump, and failures on demand.
class SimulatedPlatform final : public CapturePlatform,
                                public std::enable_shared_from_this<SimulatedPlatform> {
 public:
  static constexpr std::uint32_t kOwnProcessId = 4242;

  SimulatedPlatform();

  // Set-up.
  void setFaults(SimFaults faults);
  void setMonitors(std::vector<SimMonitor> monitors);
  void setSystemCaret(std::optional<Rect> caret);
  void advanceClock(std::chrono::milliseconds by);
  // Also writes diagnostics to standard error (the program on the simulated desktop).
  void echoDiagnostics(bool echo);

  // Events, delivered to every hook thread with the matching hook installed; none is delivered
  // while no hook is. Times are the events' own input-clock stamps.
  void keyEvent(KeyDirection direction, RawKeyEvent event);
  void keyDown(std::string_view name, std::uint32_t t, std::uint32_t extraFlags = 0);
  void keyUp(std::string_view name, std::uint32_t t, std::uint32_t extraFlags = 0);
  void mouseDown(Button button, std::uint32_t t);
  void mouseUp(Button button, std::uint32_t t);
  void focusEvent(std::uint32_t t);
  void foregroundEvent(std::uint32_t t);
  // Moves the focus to a new element (or to none) and sends the focus event of the switch.
  void focus(std::optional<SimElement> element, std::uint32_t t);
  // Moves the focus without its event, as when the event comes late (focusEvent sends it).
  void focusWithoutEvent(std::optional<SimElement> element);
  // Changes the focused element's properties in place (same element).
  void updateFocused(const SimElement& element);

  // Waits until every hook thread has handled all events posted so far.
  void settle();

  // Hooks installed now, in installation order of their threads ("keyboard mouse focus
  // foreground"); empty once every hook thread has torn down.
  std::string installedHooks() const;
  std::vector<std::string> diagnostics() const;
  int focusSessionsOpened() const;
  // How often a focus watcher asked for the focused element.
  int examinations() const;

  // CapturePlatform
  std::unique_ptr<HookInstaller> openHooks() override;
  void postQuit(std::uint32_t threadId) override;
  std::unique_ptr<FocusSession> openFocusSession() override;
  Result<std::thread> startThread(std::string_view name, std::function<void()> body) override;
  std::chrono::steady_clock::time_point now() const override;
  void diagnostic(std::string_view line) override;

  // Used by the simulated hook threads and focus sessions.
  struct Queue;
  struct Scene {
    std::optional<SimElement> element;
    std::uint64_t identity = 0;  // new with every focus change
    std::optional<Rect> systemCaret;
    std::vector<SimMonitor> monitors;
  };
  Scene scene() const;
  SimFaults faults() const;
  void hookChanged(std::string_view hook, bool installed);
  void registerQueue(std::uint32_t threadId, std::shared_ptr<Queue> queue);
  void unregisterQueue(std::uint32_t threadId);
  std::uint32_t nextThreadId();
  void noteFocusSession();
  void noteExamination();

 private:
  enum class Hook : std::uint8_t { Keyboard, Mouse, Focus, Foreground };
  void post(Hook hook, const std::function<void()>& delivery);

  mutable std::mutex mutex_;
  Scene scene_;                                             // guarded by mutex_
  SimFaults faults_;                                        // guarded by mutex_
  std::map<std::uint32_t, std::shared_ptr<Queue>> queues_;  // guarded by mutex_
  std::vector<std::string> installed_;                      // guarded by mutex_
  std::vector<std::string> diagnostics_;                    // guarded by mutex_
  std::chrono::milliseconds clockOffset_{0};                // guarded by mutex_
  std::uint32_t lastThreadId_ = 1000;                       // guarded by mutex_
  int focusSessions_ = 0;                                   // guarded by mutex_
  int examinations_ = 0;                                    // guarded by mutex_
  bool echo_ = false;                                       // guarded by mutex_
};

// One hook thread's message queue: what the system's message loop would deliver.
struct SimulatedPlatform::Queue {
  std::mutex mutex;
  std::condition_variable changed;
  struct Item {
    std::function<void()> run;
    bool marker = false;  // a settle() marker: always run, also when the thread ends early
  };
  std::deque<Item> events;                                                  // guarded by mutex
  bool quit = false;                                                        // guarded by mutex
  bool keyboard = false, mouse = false, focus = false, foreground = false;  // guarded by mutex
};

}  // namespace tastora::capture::sim
