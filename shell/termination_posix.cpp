#include "termination.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace tastora::shell {
namespace {

// The signal handler may only do async-signal-safe work: it writes one byte into a socket pair
// whose other end the event loop watches. The descriptor pair lives as long as the process.
int g_signalWriteFd = -1;  // NOLINT: a signal handler has no other way to reach it

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_signalWriteFd, &byte, 1);
}

}  // namespace

void quitOnTerminationRequest(QObject* owner) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  g_signalWriteFd = fds[0];
  auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [fd = fds[1]] {
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(fd, &byte, 1);
    // Not quit(): that first asks every window to close and gives up when one stays visible. The
    // main window refuses (it hides) while the everyday mode is on, and the hint window may be
    // showing, so a termination request would be dropped at random.
    QCoreApplication::exit(0);
  });

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace tastora::shell
