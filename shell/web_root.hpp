#pragma once

#include <QString>

namespace tastora::shell {

// Where the pages may be, as seen by the running program.
struct WebRootPlaces {
  QString fromEnvironment;  // TASTORA_WEB_ROOT; empty when unset
  QString programDir;       // folder of the running executable
  QString buildDir;         // folder the executable was built into
  QString sourcePages;      // the page build's output in the source tree
  QString installedPages;   // the installed pages, relative to the executable's folder
};

// The folder the pages are served from. TASTORA_WEB_ROOT overrides (tests). The program in its own
// build folder serves the source tree's page build; anywhere else it is an installed copy and
// serves the installed pages, never a build tree that may happen to exist on the machine.
QString chooseWebRoot(const WebRootPlaces& places);

// chooseWebRoot for this program, from its environment, its location and its build.
QString findWebRoot();

// Where the engine's module may be, as seen by the running program.
struct EngineModulePlaces {
  QString programDir;    // folder of the running executable
  QString buildDir;      // folder the executable was built into; the module is built beside it
  QString installedDir;  // the installed module's folder, relative to the executable's folder
  QString fileName;      // the module's file name
};

// The module's path: the one beside the executable in its build folder, the installed one anywhere
// else, so an installed copy never loads a module of a build tree that happens to be on the machine.
QString chooseEngineModule(const EngineModulePlaces& places);

// chooseEngineModule for this program, from its location and its build.
QString findEngineModule();

}  // namespace tastora::shell
