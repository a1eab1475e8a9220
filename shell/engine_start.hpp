#pragma once

#include "engine_module.hpp"

#include "tastora/result.hpp"

#include <QString>

#include <memory>

namespace tastora::shell {

// The engine refuses to start as root with its sandbox on, and it could not sandbox a root process
// anyway: as root the program switches the sandbox off itself and says so in one line on standard
// error. Must run before anything of Qt starts; as any other user it changes nothing.
void switchOffSandboxForRoot();

// The engine's rendering and process settings, which it reads from the environment when it starts
// and Qt's window system integration reads when the QApplication is made: call before that.
void configureEngineEnvironment();

// Loads the engine's module from `modulePath` and makes the engine for the pages in `webRoot`; the
// German reason when the module is missing or unusable. GUI thread, after the QApplication exists.
Result<std::unique_ptr<EngineModule>> loadEngine(const QString& modulePath, const QString& webRoot);

}  // namespace tastora::shell
