// The IBus engine "Deutsch (Tastora)": passes every key on untouched and tells the running Tastora
// program which key positions were pressed, in which kind of field, and where the caret is. One
// process serves every layout's engine; IBus starts it with --ibus when one is first chosen.

#include <ibus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine_reporter.hpp"

namespace {

using tastora::imf::EngineReporter;
using tastora::imf::Focus;

std::uint32_t monotonicMs() { return tastora::imf::engineClockMs(); }

// The modifier bits as the hooks name them. Level 3 (AltGr) is Mod5 in the layouts IBus applies.
std::uint8_t keyFlags(guint state) {
  std::uint8_t flags = 0;
  if ((state & IBUS_RELEASE_MASK) != 0) flags |= tastora::imf::kKeyRelease;
  if ((state & IBUS_SHIFT_MASK) != 0) flags |= tastora::imf::kKeyShift;
  if ((state & IBUS_MOD5_MASK) != 0) flags |= tastora::imf::kKeyLevel3;
  if ((state & IBUS_LOCK_MASK) != 0) flags |= tastora::imf::kKeyCapsLock;
  return flags;
}

constexpr guint kEvdevP = 25;

struct EngineState {
  Focus focus;
};

struct TastoraEngine {
  IBusEngine parent;
  EngineState* state;
};

struct TastoraEngineClass {
  IBusEngineClass parent;
};

// One reporter for the process; the engine that had the focus last shows the hints.
EngineReporter* reporter = nullptr;
IBusEngine* focusedEngine = nullptr;
// TASTORA_ENGINE_LOG names a file that gets a line for each hint shown or hidden: what the desktop
// tests compare with the screen, since the shell's popup cannot be asked for its text.
FILE* hintLog = nullptr;

void logHint(const char* text) {
  if (hintLog == nullptr) return;
  std::fprintf(hintLog, "%s%s\n", text ? "hint " : "hint hidden", text ? text : "");
  std::fflush(hintLog);
}

G_DEFINE_TYPE(TastoraEngine, tastora_engine, IBUS_TYPE_ENGINE)

EngineState& stateOf(IBusEngine* engine) {
  return *reinterpret_cast<TastoraEngine*>(engine)->state;
}

void sendFocus(IBusEngine* engine, std::uint8_t extra = 0) {
  auto& focus = stateOf(engine).focus;
  focus.time = monotonicMs();
  Focus sent = focus;
  sent.flags |= extra;
  reporter->focus(sent);
}

gboolean processKeyEvent(IBusEngine*, guint, guint keycode, guint state) {
  const bool release = (state & IBUS_RELEASE_MASK) != 0;
  const bool pauseChord = !release && keycode == kEvdevP && (state & IBUS_CONTROL_MASK) != 0 &&
                          (state & IBUS_MOD1_MASK) != 0 && (state & IBUS_MOD5_MASK) == 0;
  reporter->key(static_cast<std::uint16_t>(keycode), keyFlags(state), pauseChord, monotonicMs());
  // The key always goes on to the program as typed.
  return FALSE;
}

void focusIn(IBusEngine* engine) {
  focusedEngine = engine;
  auto& focus = stateOf(engine).focus;
  focus.flags |= tastora::imf::kFocusIn;
  sendFocus(engine, tastora::imf::kFocusNew);
}

void focusOut(IBusEngine* engine) {
  // The engine stays the one that shows hints: the shell may announce the next field's focus
  // before this one's loss, and a hint for it would then go nowhere.
  ibus_engine_hide_auxiliary_text(engine);
  auto& focus = stateOf(engine).focus;
  // The next field brings its own purpose and caret.
  focus = Focus{};
  sendFocus(engine);
}

void setContentType(IBusEngine* engine, guint purpose, guint hints) {
  auto& focus = stateOf(engine).focus;
  const std::uint8_t before = focus.flags;
  focus.flags &= static_cast<std::uint8_t>(
      ~(tastora::imf::kFocusPassword | tastora::imf::kFocusPin | tastora::imf::kFocusSensitive));
  if (purpose == IBUS_INPUT_PURPOSE_PASSWORD) focus.flags |= tastora::imf::kFocusPassword;
  if (purpose == IBUS_INPUT_PURPOSE_PIN) focus.flags |= tastora::imf::kFocusPin;
  if ((hints & IBUS_INPUT_HINT_PRIVATE) != 0) focus.flags |= tastora::imf::kFocusSensitive;
  if (focus.flags != before) sendFocus(engine);
}

void setCursorLocation(IBusEngine* engine, gint x, gint y, gint w, gint h) {
  auto& focus = stateOf(engine).focus;
  if ((focus.flags & tastora::imf::kFocusCaret) != 0 && focus.x == x && focus.y == y &&
      focus.width == w && focus.height == h) {
    return;
  }
  focus.flags |= tastora::imf::kFocusCaret;
  focus.x = x;
  focus.y = y;
  focus.width = w;
  focus.height = h;
  sendFocus(engine);
}

// Toolkits reset the input method when the caret is moved by a click or the text is replaced:
// the typing sequence is over, as after a click on X11.
void reset(IBusEngine* engine) {
  (void)engine;
  reporter->interrupt(monotonicMs());
}

void disable(IBusEngine* engine) {
  ibus_engine_hide_auxiliary_text(engine);
  focusOut(engine);
}

void destroyEngine(IBusObject* object) {
  auto* self = reinterpret_cast<TastoraEngine*>(object);
  if (focusedEngine == reinterpret_cast<IBusEngine*>(object)) focusedEngine = nullptr;
  delete self->state;
  self->state = nullptr;
  IBUS_OBJECT_CLASS(tastora_engine_parent_class)->destroy(object);
}

void tastora_engine_class_init(TastoraEngineClass* klass) {
  auto* engineClass = IBUS_ENGINE_CLASS(klass);
  engineClass->process_key_event = processKeyEvent;
  engineClass->focus_in = focusIn;
  engineClass->focus_out = focusOut;
  engineClass->set_content_type = setContentType;
  engineClass->set_cursor_location = setCursorLocation;
  engineClass->reset = reset;
  engineClass->disable = disable;
  IBUS_OBJECT_CLASS(klass)->destroy = destroyEngine;
}

void tastora_engine_init(TastoraEngine* engine) { engine->state = new EngineState(); }

// Hints arrive on the reporter's thread; IBus is used on the main loop only.
void showHint(std::optional<std::string> text) {
  auto* boxed = text ? g_strdup(text->c_str()) : nullptr;
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* hint = static_cast<char*>(data);
        if (focusedEngine != nullptr) {
          logHint(hint);
          if (hint != nullptr) {
            ibus_engine_update_auxiliary_text(focusedEngine, ibus_text_new_from_string(hint), TRUE);
          } else {
            ibus_engine_hide_auxiliary_text(focusedEngine);
          }
        }
        g_free(hint);
        return G_SOURCE_REMOVE;
      },
      boxed);
}

struct Layout {
  const char* name;
  const char* longName;
  const char* layout;
  const char* language;
};

constexpr Layout kLayouts[] = {
    {"tastora-de", "Deutsch (Tastora)", "de", "de"},
    {"tastora-us", "Englisch (USA, Tastora)", "us", "en"},
};

void quit(IBusBus*, gpointer) { ibus_quit(); }

}  // namespace

int main(int argc, char** argv) {
  bool byIbus = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ibus") == 0) {
      byIbus = true;
    } else {
      std::fprintf(stderr, "Unbekannte Option „%s“; die Engine wird von IBus gestartet (--ibus).\n",
                   argv[i]);
      return 2;
    }
  }
  ibus_init();
  IBusBus* bus = ibus_bus_new();
  if (!ibus_bus_is_connected(bus)) {
    std::fprintf(stderr, "IBus läuft nicht; die Engine braucht den IBus-Dienst.\n");
    return 1;
  }
  g_signal_connect(bus, "disconnected", G_CALLBACK(quit), nullptr);

  if (const char* log = std::getenv("TASTORA_ENGINE_LOG"); log != nullptr && *log != '\0') {
    hintLog = std::fopen(log, "a");
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  EngineReporter engineReporter(runtime ? runtime : "", "ibus", showHint);
  reporter = &engineReporter;

  IBusFactory* factory = ibus_factory_new(ibus_bus_get_connection(bus));
  for (const auto& layout : kLayouts) {
    ibus_factory_add_engine(factory, layout.name, tastora_engine_get_type());
  }
  if (byIbus) {
    ibus_bus_request_name(bus, "de.tastora.IBus", 0);
  } else {
    // Started by hand (development): the component is announced by the engine itself.
    IBusComponent* component =
        ibus_component_new("de.tastora.IBus", "Tastora", TASTORA_VERSION, "MIT", "Tastora",
                           "https://tastora.de", "", "tastora");
    for (const auto& layout : kLayouts) {
      ibus_component_add_engine(
          component,
          ibus_engine_desc_new(layout.name, layout.longName, "Übt bei allem mit, was du schreibst",
                               layout.language, "MIT", "Tastora", "tastora", layout.layout));
    }
    ibus_bus_register_component(bus, component);
  }
  ibus_main();
  reporter = nullptr;
  return 0;
}
