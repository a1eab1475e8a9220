#pragma once

#include <chrono>
#include <memory>

#include "tastora/capture.hpp"
#include "tastora/capture/hooks.hpp"
#include "tastora/capture/platform.hpp"
#include "tastora/capture_shared.hpp"
#include "tastora/channel.hpp"

namespace tastora::capture {

// At the latest this long after the previous examination the focus is examined again, so that a
// switch the window-event hooks missed is noticed anyway.
inline constexpr std::chrono::milliseconds kExamineEvery{700};

// Wake signals closer together than this belong to one burst and make one examination; a burst
// that never falls quiet is examined after this many of these waits all the same.
inline constexpr std::chrono::milliseconds kBurstQuiet{40};
inline constexpr int kBurstRounds = 6;

// The focus watcher "alltag-fokus": examines the focus at every wake signal and at least every
// 700 ms, publishes whether keys may be reported (through the gate, which then passes on or drops
// the keys held since the focus moved), and shows hints; returns when the wake channel closes.
void runFocusWatcher(Receiver<WakeSignal> wake, const std::shared_ptr<CaptureShared>& shared,
                     const std::shared_ptr<CaptureSink>& sink, CapturePlatform& platform,
                     const std::shared_ptr<FocusGate>& gate);

}  // namespace tastora::capture
