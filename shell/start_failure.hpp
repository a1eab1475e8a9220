#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

namespace tastora::shell {

// Writes "Tastora konnte nicht starten: <reason>" as one line to standard error.
void reportStartFailure(const std::string& reason);

// Ends the process with the start-failure line and a failure status when the windowing system
// cannot be reached. Call before the QApplication is made.
void exitIfDisplayUnreachable(const std::vector<std::string>& args);

// While it lives, a fatal Qt message (Qt's way to give up on a platform it cannot open, followed
// by abort()) ends the process with the start-failure line and a failure status instead. Qt's
// warnings about its platform plugins are held back meanwhile: they become the reason, or are
// passed on unchanged when the start succeeds. Wrap the making of the QApplication in it.
class PlatformStartGuard {
 public:
  PlatformStartGuard();
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

 private:
  QtMessageHandler previous_;
};

}  // namespace tastora::shell
