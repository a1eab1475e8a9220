/* A keyboard for the sway test: a virtual keyboard with a real German keymap that types evdev key
 * positions, as a hardware keyboard would (wtype makes up a keymap of its own for every call, so
 * its key codes name no position); and a virtual pointer, since a headless sway has no mouse to
 * click with. Commands on standard input, one a line, each answered "ok":
 *
 *   tap CODE...     presses and releases each key in turn
 *   down CODE       holds a key (modifiers too)
 *   up CODE
 *   click X Y W H   a left click at X, Y on a desktop W × H pixels large
 *
 * Usage: tastora-virtual-keyboard [LAYOUT]   (default de; WAYLAND_DISPLAY names the compositor) */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat* seat;
static struct zwp_virtual_keyboard_manager_v1* manager;
static struct zwlr_virtual_pointer_manager_v1* pointer_manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0) {
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    pointer_manager =
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

static struct wl_display* display;
static struct zwp_virtual_keyboard_v1* keyboard;
static struct xkb_state* state;

/* The compositor takes the modifier state from the client, not from the keys. */
static void key(uint32_t code, int pressed) {
  zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code, pressed ? 1 : 0);
  xkb_state_update_key(state, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
  zwp_virtual_keyboard_v1_modifiers(keyboard,
                                    xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                    xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                    xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                    xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
  wl_display_roundtrip(display);
  /* A loaded machine must not see a held key: the client's own key repeat would type it twice. */
  usleep(30000);
}

static struct zwlr_virtual_pointer_v1* pointer;

static void button(uint32_t pressed) {
  /* BTN_LEFT of linux/input-event-codes.h */
  zwlr_virtual_pointer_v1_button(pointer, now_ms(), 0x110, pressed);
  zwlr_virtual_pointer_v1_frame(pointer);
  wl_display_roundtrip(display);
  usleep(30000);
}

static int click(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (!pointer_manager) return 0;
  if (!pointer)
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
  zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
  zwlr_virtual_pointer_v1_frame(pointer);
  wl_display_roundtrip(display);
  usleep(30000);
  button(1);
  button(0);
  return 1;
}

int main(int argc, char** argv) {
  const char* layout = argc > 1 ? argv[1] : "de";
  display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "Kein Wayland-Compositor erreichbar\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!seat || !manager) {
    fprintf(stderr, "Der Compositor bietet keine virtuelle Tastatur an\n");
    return 1;
  }

  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {.layout = layout};
  struct xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, 0);
  if (!keymap) {
    fprintf(stderr, "Tastaturbelegung „%s“ unbekannt\n", layout);
    return 1;
  }
  state = xkb_state_new(keymap);
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const size_t size = strlen(text) + 1;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
    perror("keymap");
    return 1;
  }
  keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  wl_display_roundtrip(display);
  close(fd);
  free(text);
  printf("ready\n");
  fflush(stdout);

  char line[1024];
  while (fgets(line, sizeof line, stdin)) {
    char* rest = NULL;
    const char* command = strtok_r(line, " \n", &rest);
    if (!command) continue;
    if (strcmp(command, "click") == 0) {
      uint32_t values[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        const char* value = strtok_r(NULL, " \n", &rest);
        values[i] = value ? (uint32_t)strtoul(value, NULL, 10) : 0;
      }
      printf(click(values[0], values[1], values[2], values[3]) ? "ok\n" : "error\n");
      fflush(stdout);
      continue;
    }
    for (const char* code = strtok_r(NULL, " \n", &rest); code;
         code = strtok_r(NULL, " \n", &rest)) {
      const uint32_t value = (uint32_t)strtoul(code, NULL, 10);
      if (strcmp(command, "tap") == 0 || strcmp(command, "down") == 0) key(value, 1);
      if (strcmp(command, "tap") == 0 || strcmp(command, "up") == 0) key(value, 0);
    }
    printf("ok\n");
    fflush(stdout);
  }
  if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
