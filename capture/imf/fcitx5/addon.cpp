// The Fcitx 5 addon of Tastora: watches every key before the active input method (the user keeps
// theirs, and no key is ever filtered) and tells the running Tastora program which key positions
// were pressed, in which kind of field, and where the caret is, never the text. It speaks the same
// records over the same socket as the IBus engine; the program cannot tell them apart but by name.

#include <fcitx-utils/eventdispatcher.h>
#include <fcitx-utils/handlertable.h>
#include <fcitx-utils/trackableobject.h>
#include <fcitx/addonfactory.h>
#include <fcitx/addoninstance.h>
#include <fcitx/addonmanager.h>
#include <fcitx/event.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputpanel.h>
#include <fcitx/instance.h>
#include <fcitx/text.h>
#include <fcitx/userinterface.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_reporter.hpp"
#include "field_facts.hpp"

namespace tastora::imf::fcitx5 {

namespace {

std::string runtimeDir() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  return value ? value : "";
}

class TastoraAddon final : public fcitx::AddonInstance {
 public:
  explicit TastoraAddon(fcitx::Instance* instance) : instance_(instance) {
    dispatcher_.attach(&instance_->eventLoop());
    // TASTORA_ENGINE_LOG names a file that gets a line for each hint shown or hidden: what the
    // desktop tests compare with the screen, since the panel cannot be asked for its text.
    if (const char* log = std::getenv("TASTORA_ENGINE_LOG"); log != nullptr && *log != '\0') {
      hintLog_ = std::fopen(log, "a");
    }
    watch(fcitx::EventType::InputContextKeyEvent,
          [this](fcitx::Event& event) { onKey(static_cast<fcitx::KeyEvent&>(event)); });
    watch(fcitx::EventType::InputContextFocusIn, [this](fcitx::Event& event) {
      focusIn(static_cast<fcitx::InputContextEvent&>(event).inputContext());
    });
    watch(fcitx::EventType::InputContextFocusOut, [this](fcitx::Event& event) {
      focusOut(static_cast<fcitx::InputContextEvent&>(event).inputContext());
    });
    for (const auto type : {fcitx::EventType::InputContextCapabilityChanged,
                            fcitx::EventType::InputContextCursorRectChanged}) {
      watch(type, [this](fcitx::Event& event) {
        factsChanged(static_cast<fcitx::InputContextEvent&>(event).inputContext());
      });
    }
    // Toolkits reset the input method when a click moves the caret or the text is replaced: the
    // typing sequence is over, as after a click on X11.
    watch(fcitx::EventType::InputContextReset, [this](fcitx::Event& event) {
      if (static_cast<fcitx::InputContextEvent&>(event).inputContext() == focused_.get()) {
        reporter_->interrupt(engineClockMs());
      }
    });
    reporter_.emplace(runtimeDir(), "fcitx5",
                      [this](std::optional<std::string> text) { scheduleHint(std::move(text)); });
  }

  TastoraAddon(const TastoraAddon&) = delete;
  TastoraAddon& operator=(const TastoraAddon&) = delete;

  ~TastoraAddon() override {
    // The writer thread ends first: it is the only one that schedules hints.
    reporter_.reset();
    if (hintLog_ != nullptr) std::fclose(hintLog_);
  }

 private:
  void watch(fcitx::EventType type, fcitx::EventHandler handler) {
    watchers_.push_back(
        instance_->watchEvent(type, fcitx::EventWatcherPhase::PreInputMethod, std::move(handler)));
  }

  // The key path: decide, encode into the ring, wake the writer. The key is never filtered.
  void onKey(const fcitx::KeyEvent& event) {
    auto* ic = event.inputContext();
    // Keys can come before any focus this addon saw (it was loaded while a field had the focus).
    if (ic != focused_.get()) focusIn(ic);
    const auto& key = event.rawKey();
    const bool release = event.isRelease();
    const auto chord = pauseChord_.key(key.code(), key.states(), release);
    const auto now = engineClockMs();
    if (chord == PauseChordWatch::Seen::TakenPress) reporter_->pauseHotkey(now);
    reporter_->key(evdevCodeOf(key.code()), keyFlagsOf(key.states(), release),
                   chord == PauseChordWatch::Seen::Press, now);
  }

  void focusIn(fcitx::InputContext* ic) {
    focused_ = ic->watch();
    send(ic, kFocusNew);
  }

  void focusOut(fcitx::InputContext* ic) {
    // A late loss of a field that is no longer the focused one changes nothing.
    if (ic != focused_.get()) return;
    hideHint(ic);
    focused_.unwatch();
    Focus none;
    none.time = engineClockMs();
    reporter_->focus(none);
  }

  void factsChanged(fcitx::InputContext* ic) {
    if (ic == focused_.get()) send(ic, 0);
  }

  void send(fcitx::InputContext* ic, std::uint8_t extra) {
    Focus focus = focusOf(true, ic->capabilityFlags(), ic->cursorRect(), ic->frontend());
    focus.flags |= extra;
    focus.time = engineClockMs();
    reporter_->focus(focus);
  }

  // Hints arrive on the reporter's thread; Fcitx is used on its event loop only.
  void scheduleHint(std::optional<std::string> text) {
    dispatcher_.schedule([this, text = std::move(text)] {
      auto* ic = focused_.get();
      if (ic == nullptr) return;
      if (text) {
        logHint(*text);
        shownHint_ = *text;
        // The input panel is placed by the compositor or the panel next to the caret.
        ic->inputPanel().setAuxUp(fcitx::Text(*text));
        ic->updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
      } else {
        hideHint(ic);
      }
    });
  }

  void hideHint(fcitx::InputContext* ic) {
    if (!shownHint_) return;
    logHint(std::nullopt);
    // The active input method may have put its own text there since.
    if (ic->inputPanel().auxUp().toString() == *shownHint_) {
      ic->inputPanel().setAuxUp(fcitx::Text());
      ic->updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
    }
    shownHint_.reset();
  }

  void logHint(const std::optional<std::string>& text) {
    if (hintLog_ == nullptr) return;
    std::fprintf(hintLog_, "%s%s\n", text ? "hint " : "hint hidden", text ? text->c_str() : "");
    std::fflush(hintLog_);
  }

  fcitx::Instance* instance_;
  fcitx::EventDispatcher dispatcher_;
  std::vector<std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>>> watchers_;
  fcitx::TrackableObjectReference<fcitx::InputContext> focused_;
  std::optional<std::string> shownHint_;
  PauseChordWatch pauseChord_;
  FILE* hintLog_ = nullptr;
  // Last, so that its writer thread ends before anything it calls into.
  std::optional<EngineReporter> reporter_;
};

class TastoraAddonFactory final : public fcitx::AddonFactory {
  fcitx::AddonInstance* create(fcitx::AddonManager* manager) override {
    return new TastoraAddon(manager->instance());
  }
};

}  // namespace

}  // namespace tastora::imf::fcitx5

FCITX_ADDON_FACTORY(tastora::imf::fcitx5::TastoraAddonFactory)
