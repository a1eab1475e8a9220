#pragma once

#include <QString>

namespace tastora::shell {

// Folder holding the pages. TASTORA_WEB_ROOT overrides (tests); a packaged build carries
// them in `ui` beside the executable; a developer build uses the source tree's build output.
QString findWebRoot();

}  // namespace tastora::shell
