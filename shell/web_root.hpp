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

}  // namespace tastora::shell
