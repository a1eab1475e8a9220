#pragma once

#include <QString>

namespace tastora::shell {

// Where the pages may be, as seen by the running program.
struct WebRootPlaces {
  QString fromEnvironment;  // TASTORA_WEB_ROOT in a test build; empty when unset or not honoured
  QString programDir;       // folder of the running executable
  QString buildTreePages;   // a test build's page build in its checkout; empty in any other build
  QString installedPages;   // the installed pages, relative to the executable's folder
};

// The folder the pages are served from. TASTORA_WEB_ROOT overrides (test builds only). A test build
// serves its checkout's page build; any other build serves the pages installed beside it, wherever
// it was started from: which of the two a program is, is fixed when it is built.
QString chooseWebRoot(const WebRootPlaces& places);

// chooseWebRoot for this program, from its environment, its location and its build.
QString findWebRoot();

// The engine module's path: `moduleDir` (relative to the executable's folder: "." in a test build,
// the installed module's folder in any other) joined with the module's file name.
QString chooseEngineModule(const QString& programDir, const QString& moduleDir, const QString& fileName);

// chooseEngineModule for this program, from its location and its build.
QString findEngineModule();

}  // namespace tastora::shell
