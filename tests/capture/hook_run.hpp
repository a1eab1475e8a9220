#pragma once

// A capture run for tests of the hook procedures: a HookState with real channels, whose
// messages and wake signals the test takes off synchronously.

#include <memory>
#include <string>
#include <vector>

#include "render.hpp"
#include "tastora/capture/hooks.hpp"

namespace tastora::capture::testing {

struct HookRun {
  std::shared_ptr<CaptureShared> shared = std::make_shared<CaptureShared>();
  Receiver<CaptureMessage> messages;
  Receiver<WakeSignal> wakes;
  std::shared_ptr<HookState> state;

  HookRun(bool consent, bool paused, bool allowed, bool capsLock = false) {
    shared->consent = consent;
    shared->paused = paused;
    shared->allowed = allowed;
    auto [capture, captureReceiver] = makeChannel<CaptureMessage>();
    auto [wake, wakeReceiver] = makeChannel<WakeSignal>();
    messages = std::move(captureReceiver);
    wakes = std::move(wakeReceiver);
    state = std::make_shared<HookState>(capture, wake, shared, capsLock);
  }

  // The messages sent so far, rendered.
  std::string drained() {
    std::vector<std::string> out;
    while (auto message = messages.tryRecv()) out.push_back(render(*message));
    return joined(out);
  }
  int wakesTaken() {
    int count = 0;
    while (wakes.tryRecv()) ++count;
    return count;
  }
};

}  // namespace tastora::capture::testing
