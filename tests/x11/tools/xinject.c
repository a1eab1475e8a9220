/* Injects input through the XTest extension, the way automation tools do, so that tests can check
 * that the capture tells injected input from real input.
 *
 *   tastora-xinject STEP...
 *     down K | up K | tap K    press, release, or press and release X keycode K
 *                              (the evdev key code + 8, so KeyA is 38)
 *     click B                  press and release mouse button B (1 left, 2 middle, 3 right)
 *     move X Y                 move the pointer to screen position X, Y
 *     sleep MS                 wait MS milliseconds
 *   tastora-xinject clients PID  prints how many connections to the X server process PID holds
 *                              (to check that a program leaves none behind)
 *
 * Keys go by keycode, not by key name: a name may resolve to a keycode that no physical key has
 * (AltGr does), and the capture reads positions, not names.
 * Build: cc -o tastora-xinject xinject.c -lXtst -lXRes -lX11
 */
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static int number(const char* text, long* out) {
  char* end = NULL;
  long value = strtol(text, &end, 10);
  if (!text[0] || *end) return 0;
  *out = value;
  return 1;
}

static int count_clients(Display* d, long pid) {
  int count = 0, clients = 0;
  XResClient* list = NULL;
  if (!XResQueryClients(d, &clients, &list)) return 2;
  for (int i = 0; i < clients; i++) {
    XResClientIdSpec spec = {list[i].resource_base, XRES_CLIENT_ID_PID_MASK};
    long n = 0;
    XResClientIdValue* ids = NULL;
    if (XResQueryClientIds(d, 1, &spec, &n, &ids) != Success) continue;
    for (long k = 0; k < n; k++) {
      if (XResGetClientIdType(&ids[k]) == XRES_CLIENT_ID_PID && XResGetClientPid(&ids[k]) == pid)
        count++;
    }
    XResClientIdsDestroy(n, ids);
  }
  XFree(list);
  printf("%d\n", count);
  return 0;
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "tastora-xinject: no display\n");
    return 2;
  }
  if (argc == 3 && !strcmp(argv[1], "clients")) {
    long pid = 0;
    int rc = number(argv[2], &pid) ? count_clients(d, pid) : 2;
    XCloseDisplay(d);
    return rc;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    fprintf(stderr, "tastora-xinject: the X server has no XTest\n");
    return 2;
  }
  for (int i = 1; i < argc; i++) {
    const char* step = argv[i];
    long a = 0, b = 0;
    int args = (!strcmp(step, "move")) ? 2 : 1;
    if (i + args >= argc) {
      fprintf(stderr, "tastora-xinject: %s needs %d argument(s)\n", step, args);
      return 2;
    }
    if (!number(argv[i + 1], &a) || (args == 2 && !number(argv[i + 2], &b))) {
      fprintf(stderr, "tastora-xinject: bad argument to %s\n", step);
      return 2;
    }
    i += args;
    if (!strcmp(step, "down") || !strcmp(step, "tap"))
      XTestFakeKeyEvent(d, (unsigned)a, True, CurrentTime);
    if (!strcmp(step, "up") || !strcmp(step, "tap"))
      XTestFakeKeyEvent(d, (unsigned)a, False, CurrentTime);
    if (!strcmp(step, "click")) {
      XTestFakeButtonEvent(d, (unsigned)a, True, CurrentTime);
      XTestFakeButtonEvent(d, (unsigned)a, False, CurrentTime);
    }
    if (!strcmp(step, "move")) XTestFakeMotionEvent(d, -1, (int)a, (int)b, CurrentTime);
    if (!strcmp(step, "sleep")) {
      XSync(d, False);
      pause_ms(a);
      continue;
    }
    if (strcmp(step, "down") && strcmp(step, "up") && strcmp(step, "tap") &&
        strcmp(step, "click") && strcmp(step, "move")) {
      fprintf(stderr, "tastora-xinject: unknown step %s\n", step);
      return 2;
    }
    XSync(d, False);
  }
  XCloseDisplay(d);
  return 0;
}
