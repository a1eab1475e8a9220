#include "tastora/capture.hpp"

#include "json_text.hpp"
#include "platform.hpp"

namespace tastora {

std::string keyEventToJson(const AlltagKeyEvent& event) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  switch (event.kind) {
    case AlltagKeyEvent::Kind::Key:
      out["kind"] = "key";
      out["code"] = std::string(event.code);
      out["shift"] = event.shift;
      out["altgr"] = event.altgr;
      out["caps"] = event.caps;
      if (event.level != 0) out["level"] = event.level;
      break;
    case AlltagKeyEvent::Kind::Backspace:
      out["kind"] = "backspace";
      break;
    case AlltagKeyEvent::Kind::Break:
      out["kind"] = "break";
      break;
  }
  out["t"] = event.t;
  return json_text::dumpCompact(out);
}

std::string CaptureLauncher::platformName() { return std::string(platform::name()); }

std::string CaptureLauncher::route() { return {}; }

std::string CaptureLauncher::unavailableReason() { return {}; }

// The sink is taken by value on purpose: the forwarding thread holds its own share for as long as
// it runs, whatever its starter does with the pointer it passed.
void forwardCaptureMessages(
    Receiver<CaptureMessage> messages,
    std::shared_ptr<CaptureSink> sink) {  // NOLINT(performance-unnecessary-value-param)
  while (auto message = messages.recv()) {
    if (const auto* paused = std::get_if<PausedChanged>(&*message)) {
      sink->pausedChanged(paused->paused);
    } else {
      sink->key(std::get<AlltagKeyEvent>(*message));
    }
  }
}

}  // namespace tastora
