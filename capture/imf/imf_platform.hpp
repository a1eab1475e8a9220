#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tastora/capture.hpp"
#include "tastora/capture/platform.hpp"

namespace tastora::imf {

// The capture module's platform where the desktop's input-method framework is the only one that
// sees another program's keys (a Wayland session): an engine of that framework, running in the
// framework's own process, reports to this program over the private socket.
//
// The hook thread serves the socket: it takes the engine's connection, turns its key, focus and
// reset records into the core's hook calls, tells the engine whether it may report keys (consent
// given and not paused), and passes on the hints the engine is to show. The focus watcher combines
// the engine's word on the field (focused, its purpose, the caret) with the accessibility bus's
// (role, states, program): a field counts only when both allow it.
std::shared_ptr<capture::CapturePlatform> makeImfPlatform();

// Why the IM route cannot run in this session (no runtime folder, no accessibility bus); nullopt
// when it can.
std::optional<std::string> imfSessionProblem();

// Gets a line for each new reading of the focused field on the focus watcher's thread: what the
// accessibility bus and the framework said, and the answers taken from them (the desktop tests'
// record of why a field counted or not).
using FieldLog = std::function<void(const std::string&)>;

// The launcher over that platform. The hint goes to the engine, which shows it under the caret
// through the framework, instead of to the program's own hint window, which a Wayland desktop
// would not let it place; on sway, whose input-method panel is drawn by nobody, it is a bubble of
// the program's own on the layer shell, placed by sway's window geometry.
std::shared_ptr<CaptureLauncher> makeImfCaptureLauncher(FieldLog fieldLog = {});

// A capture sink whose hint goes to the engine; everything else passes to `inner`.
std::shared_ptr<CaptureSink> engineHintPresenter(std::shared_ptr<CaptureSink> inner);

class HintBubble;
// A capture sink whose hint is the program's own bubble (on sway, where no input-method panel
// shows the engine's); everything else passes to `inner`.
std::shared_ptr<CaptureSink> bubbleHintPresenter(std::shared_ptr<CaptureSink> inner,
                                                 std::shared_ptr<HintBubble> bubble);

}  // namespace tastora::imf
