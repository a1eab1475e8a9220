#pragma once

#include <QObject>

namespace tastora::shell {

// Turns the system's polite termination requests into a clean quit of the event loop, so the web
// engine flushes its storage (Web Storage is written lazily and is lost on a hard exit).
// One implementation per platform, chosen by the build.
void quitOnTerminationRequest(QObject* owner);

}  // namespace tastora::shell
