#pragma once

// The library's own names, declared here so that its headers stay out of this one.
typedef struct _XDisplay Display;  // NOLINT(bugprone-reserved-identifier)

namespace tastora::x11 {

// Xlib's default handlers end the whole process on any protocol error or a lost connection. The
// capture's own connections are queried about windows and devices that can vanish at any moment,
// and a closed X server must end the capture, not the trainer. Errors on these connections are
// therefore ignored (each failing query has its own conservative outcome), and a lost connection
// only marks the display as broken; errors on other connections keep their previous handler.
//
// The error handler is process-wide in Xlib, so it is installed once and chains to the handler it
// replaces; the exit handler is per connection.
void guardConnection(Display* display);
void releaseConnection(Display* display);
// True once the connection to the server was lost.
bool connectionLost(Display* display);

}  // namespace tastora::x11
