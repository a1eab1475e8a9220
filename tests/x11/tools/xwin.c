/* Test aid for the desktop program on a bare X server (no window manager):
 *   xwin list       one line per managed top-level window: "<id> <viewable 0|1> <pid> <title>"
 *   xwin windows    one line per top-level window, override-redirect ones included:
 *                   "<id> <viewable> <pid> <override-redirect 0|1> <x> <y> <width> <height>
 *                    <input> <shape> <title>", where <input> is the number of rectangles of the
 *                   input shape (0: clicks pass through) and <shape> the bounding box of the
 *                   window's visible shape as "x,y,w,h" relative to the window
 *   xwin shot FILE X Y W H
 *                   writes that part of the screen as a binary PPM picture (P6)
 *   xwin close ID   asks the window to close, as a window manager's close button does
 *                   (a WM_DELETE_WINDOW client message), so the program's close handling runs.
 * Built by CMake as tastora-xwin (tests/x11).
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long windowPid(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  long pid = 0;
  Atom atom = XInternAtom(d, "_NET_WM_PID", False);
  if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1)
    pid = *(long*)data;
  if (data) XFree(data);
  return pid;
}

static int list(Display* d) {
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 1;
  for (unsigned int i = 0; i < n; i++) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.override_redirect) continue;
    char* name = NULL;
    XFetchName(d, children[i], &name);
    printf("0x%lx %d %ld %s\n", children[i], attrs.map_state == IsViewable,
           windowPid(d, children[i]), name ? name : "");
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return 0;
}

static void shapeBox(Display* d, Window w, int kind, int* count, XRectangle* box) {
  int ordering;
  XRectangle* rects = XShapeGetRectangles(d, w, kind, count, &ordering);
  box->x = box->y = 0;
  box->width = box->height = 0;
  if (rects && *count > 0) {
    int left = rects[0].x, top = rects[0].y, right = rects[0].x + rects[0].width,
        bottom = rects[0].y + rects[0].height;
    for (int i = 1; i < *count; i++) {
      if (rects[i].x < left) left = rects[i].x;
      if (rects[i].y < top) top = rects[i].y;
      if (rects[i].x + rects[i].width > right) right = rects[i].x + rects[i].width;
      if (rects[i].y + rects[i].height > bottom) bottom = rects[i].y + rects[i].height;
    }
    box->x = left;
    box->y = top;
    box->width = right - left;
    box->height = bottom - top;
  }
  if (rects) XFree(rects);
}

static int windows(Display* d) {
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 1;
  for (unsigned int i = 0; i < n; i++) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, children[i], &attrs)) continue;
    int inputCount = 0, shapeCount = 0;
    XRectangle inputBox, shape;
    shapeBox(d, children[i], ShapeInput, &inputCount, &inputBox);
    shapeBox(d, children[i], ShapeBounding, &shapeCount, &shape);
    char* name = NULL;
    XFetchName(d, children[i], &name);
    printf("0x%lx %d %ld %d %d %d %d %d %d %d,%d,%d,%d %s\n", children[i],
           attrs.map_state == IsViewable, windowPid(d, children[i]),
           attrs.override_redirect ? 1 : 0, attrs.x, attrs.y, attrs.width, attrs.height, inputCount,
           shape.x, shape.y, shape.width, shape.height, name ? name : "");
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return 0;
}

static int shot(Display* d, const char* file, int x, int y, unsigned w, unsigned h) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (!image) return 1;
  FILE* out = fopen(file, "wb");
  if (!out) {
    XDestroyImage(image);
    return 1;
  }
  fprintf(out, "P6\n%u %u\n255\n", w, h);
  for (unsigned row = 0; row < h; row++) {
    for (unsigned col = 0; col < w; col++) {
      unsigned long pixel = XGetPixel(image, (int)col, (int)row);
      unsigned char rgb[3] = {(unsigned char)((pixel & image->red_mask) >> 16),
                              (unsigned char)((pixel & image->green_mask) >> 8),
                              (unsigned char)(pixel & image->blue_mask)};
      fwrite(rgb, 1, 3, out);
    }
  }
  fclose(out);
  XDestroyImage(image);
  return 0;
}

static int closeWindow(Display* d, Window w) {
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

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "xwin: no display\n");
    return 2;
  }
  int rc = 2;
  if (argc == 2 && strcmp(argv[1], "list") == 0)
    rc = list(d);
  else if (argc == 2 && strcmp(argv[1], "windows") == 0)
    rc = windows(d);
  else if (argc == 7 && strcmp(argv[1], "shot") == 0)
    rc = shot(d, argv[2], atoi(argv[3]), atoi(argv[4]), (unsigned)atoi(argv[5]),
              (unsigned)atoi(argv[6]));
  else if (argc == 3 && strcmp(argv[1], "close") == 0)
    rc = closeWindow(d, (Window)strtoul(argv[2], NULL, 0));
  else
    fprintf(stderr, "usage: xwin list | xwin windows | xwin shot FILE X Y W H | xwin close ID\n");
  XCloseDisplay(d);
  return rc;
}
