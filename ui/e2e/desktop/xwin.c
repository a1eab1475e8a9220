/* Test aid for the desktop program on a bare X server (no window manager):
 *   xwin list       one line per top-level window: "<id> <viewable 0|1> <pid> <title>"
 *   xwin close ID   asks the window to close, as a window manager's close button does
 *                   (a WM_DELETE_WINDOW client message), so the program's close handling runs.
 * Build: cc -O2 -o xwin xwin.c -lX11
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long windowPid(Display *d, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = NULL;
  long pid = 0;
  Atom atom = XInternAtom(d, "_NET_WM_PID", False);
  if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    pid = *(long *)data;
  if (data) XFree(data);
  return pid;
}

static int list(Display *d) {
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 1;
  for (unsigned int i = 0; i < n; i++) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.override_redirect) continue;
    char *name = NULL;
    XFetchName(d, children[i], &name);
    printf("0x%lx %d %ld %s\n", children[i], attrs.map_state == IsViewable, windowPid(d, children[i]),
           name ? name : "");
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return 0;
}

static int closeWindow(Display *d, Window w) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(d, w, False, NoEventMask, &event)) return 1;
  XSync(d, False);
  return 0;
}

int main(int argc, char **argv) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "xwin: no display\n");
    return 2;
  }
  int rc = 2;
  if (argc == 2 && strcmp(argv[1], "list") == 0) rc = list(d);
  else if (argc == 3 && strcmp(argv[1], "close") == 0) rc = closeWindow(d, (Window)strtoul(argv[2], NULL, 0));
  else fprintf(stderr, "usage: xwin list | xwin close ID\n");
  XCloseDisplay(d);
  return rc;
}
